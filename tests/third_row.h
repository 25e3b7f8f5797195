// A third variant that no package carries: a test builds the programs and the recognition
// with it (KELVANO_TEST_ROWS) to show that a variant more is a row more.
#pragma once

#include <array>

#include "patcher/variants.h"

namespace kelvano {

namespace test_tables {
inline constexpr std::uint8_t Stick1Button1Byte[] = {0x01};
// 0D, then MOV AX,0001h; JMP SHORT +2B8h; eight NOPs
inline constexpr std::uint8_t Stick1Button1Tail[] = {0x0D, 0xB8, 0x01, 0x00, 0xEB, 0x17, 0x90,
                                                     0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
inline constexpr PatchRecord Variant3[] = {
    {0x1B, tables::ZeroByte},  {0x55, tables::Byte0E},           {0x64, tables::FirstCall},
    {0xFF, tables::SecondCall}, {0x299, Stick1Button1Byte}, {0x29B, Stick1Button1Tail},
};
}  // namespace test_tables

inline constexpr std::array<VariantRow, 1> TestRows = {{
    {3, "   Adds Analog Throttle and UP View on Stick 1 Button 1 to Red Baron", "stick 1, button 1",
     test_tables::Variant3, {0x29C, std::span<const std::uint8_t>(test_tables::Stick1Button1Tail).subspan(1, 5)}},
}};

}  // namespace kelvano
