// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/web/page.h"

#include <emscripten/emscripten.h>

// The JavaScript side: each call goes to the page's own object.
EM_JS(void, kelvano_page_screen, (const char* rows, int rowsLength, int row, int column, const char* ended, int endedLength), {
  const text = (at, length) => new TextDecoder().decode(HEAPU8.subarray(at, at + length));
  Module.page.screen(text(rows, rowsLength), row, column, text(ended, endedLength));
});
EM_JS(void, kelvano_page_bell, (), { Module.page.bell(); });
EM_JS(void, kelvano_page_output, (int stream, const char* bytes, int length), {
  Module.page.output(stream, HEAPU8.slice(bytes, bytes + length));
});
EM_ASYNC_JS(int, kelvano_page_read_key, (), { return await Module.page.readKey(); });
EM_JS(void, kelvano_page_discard_keys, (), { Module.page.discardKeys(); });
EM_JS(void, kelvano_page_break_flag, (volatile int* flag), { Module.page.breakFlag(flag >> 2); });
EM_ASYNC_JS(void, kelvano_page_yield, (), { await new Promise(resume => setTimeout(resume, 0)); });
EM_JS(void, kelvano_page_hand_back, (const unsigned char* bytes, int length), {
  Module.page.handBack(HEAPU8.slice(bytes, bytes + length));
});

namespace kelvano {

void PageShowScreen(const char* rows, std::size_t rowsLength, int row, int column, const char* ended,
                    std::size_t endedLength) {
  kelvano_page_screen(rows, static_cast<int>(rowsLength), row, column, ended, static_cast<int>(endedLength));
}
void PageBell() { kelvano_page_bell(); }
void PageOutput(int stream, const char* bytes, std::size_t length) {
  kelvano_page_output(stream, bytes, static_cast<int>(length));
}
int PageReadKey() { return kelvano_page_read_key(); }
void PageDiscardKeys() { kelvano_page_discard_keys(); }
void PageSetBreakFlag(volatile std::sig_atomic_t* flag) { kelvano_page_break_flag(flag); }
void PageYield() { kelvano_page_yield(); }
void PageHandBack(const std::uint8_t* bytes, std::size_t length) {
  kelvano_page_hand_back(bytes, static_cast<int>(length));
}

}  // namespace kelvano
