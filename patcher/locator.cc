#include "patcher/locator.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "buffile/buffered_file.h"
#include "services/console.h"
#include "services/runtime.h"

namespace kelvano {

std::int32_t StickOffsets[StickTableSize] = {};
std::int16_t StickCount = 0;
std::int32_t ScanPos = 0;
std::uint8_t ScanByte = 0;
HostFileId ScannedFile = {};

namespace {

constexpr int DotsPerLine = 40;
constexpr std::uint8_t Lead = 0xBA;
constexpr std::uint8_t Second = 0x01;
constexpr std::uint8_t Third = 0x02;

void TakeByte(BufferedFile& file) {
  BufGetByte(file, ScanByte);
  ScanPos = CheckedAdd(ScanPos, 1);
}

void RecordMatchAt(std::int32_t offset) {
  if (StickCount >= StickTableSize) return;  // the table is full: the result is false anyway
  IndexCheck(StickCount, 0, StickTableSize - 1);
  StickOffsets[StickCount] = offset;
  StickCount = CheckedAdd16(StickCount, 1);
}

void RecordMatch() { RecordMatchAt(CheckedSub(ScanPos, 3)); }

void WriteDot(std::int32_t& dotCount) {
  WriteChar('.');
  CheckPending();
  dotCount = 0;
}

// The rest of a pass whose first byte is in ScanByte: an attempt at BA 01 02 that never
// backs up over a byte that failed.
void FinishPass(BufferedFile& file) {
  if (ScanByte != Lead) return;
  TakeByte(file);
  if (ScanByte != Second) return;
  TakeByte(file);
  if (ScanByte != Third) return;
  RecordMatch();
}

inline std::uint64_t Below(int bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

// An attempt that the end of the buffered bytes left open, to go on with the next block.
enum class Open : std::uint8_t { None, AfterLead, AfterSecond };

// What a whole block comes to when no dot and no match falls in it.
struct BlockSum {
  std::int32_t taken;  // 2nd and 3rd bytes of attempts, in the block
  Open open;
};

inline int CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Byte classes, counts and parities for any target; on x86 with the SSE2 of every 64-bit
// processor. std::popcount would be a library call there.
struct Plain {
  static inline std::uint64_t Equal(const std::uint8_t* p, std::uint8_t value) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    std::uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      m |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, v))))
           << (16 * i);
    }
    return m;
#else
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<std::uint64_t>(p[i] == value) << i;
    return m;
#endif
  }
  static inline bool Any(const std::uint8_t* p, std::uint8_t value) { return Equal(p, value) != 0; }
  static inline int Count(std::uint64_t x) { return CountBits(x); }
  static inline bool SumBlock(const std::uint8_t*, std::int32_t, bool, BlockSum&) { return false; }
  // Bit i: the parity of bits 0 to i.
  static inline std::uint64_t PrefixParity(std::uint64_t x) {
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define KELVANO_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))
// Most machines have these; a stretch then costs about half.
struct Wide {
  static KELVANO_WIDE_TARGET inline std::uint64_t Equal(const std::uint8_t* p, std::uint8_t value) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v))))
               << 32;
  }
  static KELVANO_WIDE_TARGET inline bool Any(const std::uint8_t* p, std::uint8_t value) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), v);
    const __m256i either = _mm256_or_si256(low, high);
    return !_mm256_testz_si256(either, either);
  }
  static KELVANO_WIDE_TARGET inline int Count(std::uint64_t x) { return std::popcount(x); }
  static KELVANO_WIDE_TARGET inline bool SumBlock(const std::uint8_t* p, std::int32_t from, bool recording,
                                                  BlockSum& sum);
  static KELVANO_WIDE_TARGET inline std::uint64_t PrefixParity(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};
#endif

// What one 64-byte stretch hands on to the next: bit 63 of each word counts, and bit 62 of
// begins too, since an attempt's 3rd byte lies two on.
struct Carry {
  std::uint64_t lead = 0;    // BAh bytes
  std::uint64_t chain = 0;   // chain bytes
  std::uint64_t odd = 0;     // 1: the chain going on has had an odd number of BAh so far
  std::uint64_t begins = 0;  // BAh bytes that begin an attempt
  std::uint64_t second = 0;  // 01h bytes
};

// Bytes of a stretch (bit i for byte i) that an attempt takes as its 2nd and as its 3rd.
struct Taken {
  std::uint64_t second;
  std::uint64_t third;
};

// From a pass start on, a pass begins at every byte but the 2nd and 3rd of an attempt, and
// an attempt begins at each BAh that begins a pass. Within a chain of BAh bytes, which a
// lone 01h may link (in BA 01 BA the 2nd BAh is a 3rd byte, or a pass of its own if the 1st
// was a 2nd byte), attempts begin at the 1st, 3rd, 5th... BAh; the parity of the BAh bytes
// in front of a chain's start, spread through the chain by an add, tells them apart.
// leadNext is the next stretch's BAh bytes: only its bit 0 matters, for a link at bit 63.
template <typename Isa>
inline Taken TakenBy(std::uint64_t a, std::uint64_t o, std::uint64_t leadNext, Carry& carry) {
  const std::uint64_t link = o & ((a << 1) | (carry.lead >> 63)) & ((a >> 1) | (leadNext << 63));
  const std::uint64_t chain = a | link;
  const std::uint64_t chainStart = chain & ~((chain << 1) | (carry.chain >> 63));
  const std::uint64_t inclusive = Isa::PrefixParity(a);  // chains start at a BAh: even in front
  const std::uint64_t sum = chain + (chainStart & ~inclusive) + carry.odd;
  const std::uint64_t odd = chain & ~sum;
  const std::uint64_t begins = a & (inclusive ^ odd);
  const Taken taken{(begins << 1) | (carry.begins >> 63),
                    ((begins << 2) | (carry.begins >> 62)) & ((o << 1) | (carry.second >> 63))};
  // The next stretch counts BAh bytes from its own start.
  carry = {a, chain, (odd ^ (inclusive & chain)) >> 63, begins, o};
  return taken;
}


// The next byte of an open attempt, at file offset at.
Open GoOn(Open open, std::uint8_t byte, std::int32_t at) {
  if (open == Open::AfterLead) return byte == Second ? Open::AfterSecond : Open::None;
  if (byte == Third) RecordMatchAt(at - 2);
  return Open::None;
}

// Bit `at` of what the last stretch took, at or past its end: the attempt left open there.
inline Open OpenAt(const Taken& taken, const Carry& carry, int at) {
  if (at == 64) return OpenAt({carry.begins >> 63, (carry.begins >> 62) & (carry.second >> 63)}, {}, 0);
  if ((taken.second >> at) & 1) return Open::AfterLead;
  if ((taken.third >> at) & 1) return Open::AfterSecond;
  return Open::None;
}

#if defined(__x86_64__) && defined(__GNUC__)
KELVANO_WIDE_TARGET inline __m256i Words(const std::uint64_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// The lanes of v moved up by one, lane 0 taken from lane 3 of before.
KELVANO_WIDE_TARGET inline __m256i LanesAfter(__m256i before, __m256i v) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 8);
}

// Bits set in each byte, by nibbles.
KELVANO_WIDE_TARGET inline __m256i BitsPerByte(__m256i v) {
  const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                              2, 2, 3, 2, 3, 3, 4);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  return _mm256_add_epi8(_mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(v, lowNibble)),
                         _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble)));
}

// Bit i of each lane: the parity of its bits 0 to i.
KELVANO_WIDE_TARGET inline __m256i LanePrefixParity(__m256i x) {
  x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 1));
  x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 2));
  x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 4));
  x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 8));
  x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 16));
  return _mm256_xor_si256(x, _mm256_slli_epi64(x, 32));
}

constexpr int BlockStretches = BufBlockSize / 64;

KELVANO_WIDE_TARGET inline __m256i Bytes32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Where BA 01 02 begins among the 32 bytes from p (it may end 2 bytes after them).
KELVANO_WIDE_TARGET inline __m256i SignaturesAt(const std::uint8_t* p) {
  const __m256i pairs = _mm256_and_si256(_mm256_cmpeq_epi8(Bytes32(p + 1), _mm256_set1_epi8(Second)),
                                         _mm256_cmpeq_epi8(Bytes32(p + 2), _mm256_set1_epi8(Third)));
  return _mm256_and_si256(_mm256_cmpeq_epi8(Bytes32(p), _mm256_set1_epi8(static_cast<char>(Lead))), pairs);
}

// The 32-bit mask of chunk c into the words from 1 on.
inline void StoreMask(std::uint64_t* words, int chunk, std::int32_t mask) {
  std::memcpy(reinterpret_cast<char*>(words + 1) + 4 * chunk, &mask, 4);
}

// Chunk c of a block (but the last): its BAh bytes, its bytes followed by 01h, and the
// signatures that begin in it.
template <bool Recording>
KELVANO_WIDE_TARGET inline void ClassifyChunk(const std::uint8_t* p, int c, std::uint64_t* lead, std::uint64_t* then,
                                              __m256i& signatures) {
  const std::uint8_t* const q = p + 32 * c;
  const __m256i isLead = _mm256_cmpeq_epi8(Bytes32(q), _mm256_set1_epi8(static_cast<char>(Lead)));
  const __m256i beforeSecond = _mm256_cmpeq_epi8(Bytes32(q + 1), _mm256_set1_epi8(Second));
  StoreMask(lead, c, _mm256_movemask_epi8(isLead));
  StoreMask(then, c, _mm256_movemask_epi8(beforeSecond));
  if (Recording) {
    const __m256i pairs = _mm256_and_si256(isLead, beforeSecond);
    signatures =
        _mm256_or_si256(signatures, _mm256_and_si256(pairs, _mm256_cmpeq_epi8(Bytes32(q + 2), _mm256_set1_epi8(Third))));
  }
}

// The same formulas as TakenBy for a whole block, without a branch on its bytes: first the
// classes of all its stretches, then four stretches at a time, a 64-bit lane each. False
// where a chain fills a lane (the carry into it could then run on into the next), and
// where a signature that could be a match shows, so that the block is taken stretch by
// stretch instead.
template <bool Recording>
KELVANO_WIDE_TARGET inline bool SumBlockOf(const std::uint8_t* p, std::int32_t from, BlockSum& sum) {
  // Word k+1 for stretch k, and words 0 and BlockStretches+1 clear: the BAh bytes, and the
  // bytes followed by 01h (these are all the formulas need of 01h, and the signatures share
  // the compare).
  alignas(32) std::uint64_t lead[BlockStretches + 2], then[BlockStretches + 2];
  lead[0] = then[0] = lead[BlockStretches + 1] = then[BlockStretches + 1] = 0;
  const __m256i vLead = _mm256_set1_epi8(static_cast<char>(Lead));
  const __m256i vSecond = _mm256_set1_epi8(Second);
  // BA 01 02 anywhere: one that an attempt begins at is a match. It is looked for where it
  // begins before the last 2 bytes; there, the next block sees whether it ends.
  __m256i signatures = _mm256_setzero_si256();
  constexpr int Chunks = BufBlockSize / 32;
  for (int c = 0; c < Chunks - 2; c += 2) {
    ClassifyChunk<Recording>(p, c, lead, then, signatures);
    ClassifyChunk<Recording>(p, c + 1, lead, then, signatures);
  }
  ClassifyChunk<Recording>(p, Chunks - 2, lead, then, signatures);
  // The last 32 bytes: what follows the last one is not known yet.
  const std::uint8_t* const last = p + BufBlockSize - 32;
  const __m256i isLead = _mm256_cmpeq_epi8(Bytes32(last), vLead);
  StoreMask(lead, Chunks - 1, _mm256_movemask_epi8(isLead));
  StoreMask(then, Chunks - 1,
            static_cast<std::int32_t>(
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes32(last), vSecond))) >> 1));
  // Without BAh there is nothing more to work out.
  __m256i leads = Words(lead + 1);
  for (int k = 4; k < BlockStretches; k += 4) leads = _mm256_or_si256(leads, Words(lead + k + 1));
  if (_mm256_testz_si256(leads, leads)) {
    sum = {0, Open::None};
    return true;
  }
  if (Recording) {
    signatures = _mm256_or_si256(signatures, SignaturesAt(p + BufBlockSize - 34));
    if (!_mm256_testz_si256(signatures, signatures)) return false;
  }
  lead[1] &= ~Below(from);

  const __m256i low63 = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF);
  __m256i chainBefore = _mm256_setzero_si256(), oddBefore = _mm256_setzero_si256();
  __m256i begins = _mm256_setzero_si256(), long_ = _mm256_setzero_si256();
  __m256i counts = _mm256_setzero_si256(), through = _mm256_setzero_si256();
  for (int k = 0; k < BlockStretches; k += 4) {
    const __m256i a = Words(lead + k + 1);
    const __m256i aNext = Words(lead + k + 2);
    const __m256i o = Words(then + k + 1);  // byte i+1 is 01h
    // BA 01, as seen from the 01h: a link when BAh follows.
    const __m256i pairs = _mm256_and_si256(a, o);
    const __m256i pairsBefore = _mm256_and_si256(Words(lead + k), Words(then + k));
    const __m256i pairsUp = _mm256_or_si256(_mm256_slli_epi64(pairs, 1), _mm256_srli_epi64(pairsBefore, 63));
    const __m256i aDown = _mm256_or_si256(_mm256_srli_epi64(a, 1), _mm256_slli_epi64(aNext, 63));
    const __m256i chain = _mm256_or_si256(a, _mm256_and_si256(pairsUp, aDown));
    const __m256i chainUp =
        _mm256_or_si256(_mm256_slli_epi64(chain, 1), _mm256_srli_epi64(LanesAfter(chainBefore, chain), 63));
    const __m256i chainStart = _mm256_andnot_si256(chainUp, chain);
    const __m256i inclusive = LanePrefixParity(a);
    const __m256i sum0 = _mm256_add_epi64(chain, _mm256_andnot_si256(inclusive, chainStart));
    // With no chain through a whole lane, the carry out of each lane does not hang on the
    // carry into it.
    through = _mm256_or_si256(through, _mm256_cmpeq_epi64(_mm256_and_si256(sum0, low63), low63));
    const __m256i out = _mm256_srli_epi64(
        _mm256_xor_si256(_mm256_andnot_si256(sum0, chain), _mm256_and_si256(inclusive, chain)), 63);
    const __m256i total = _mm256_add_epi64(sum0, LanesAfter(oddBefore, out));
    begins = _mm256_and_si256(a, _mm256_xor_si256(inclusive, _mm256_andnot_si256(total, chain)));
    long_ = _mm256_and_si256(begins, o);
    counts = _mm256_add_epi8(counts, _mm256_add_epi8(BitsPerByte(begins), BitsPerByte(long_)));
    chainBefore = chain;
    oddBefore = out;
  }
  if (!_mm256_testz_si256(through, through)) return false;
  const __m256i perLane = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  __m128i all = _mm_add_epi64(_mm256_castsi256_si128(perLane), _mm256_extracti128_si256(perLane, 1));
  all = _mm_add_epi64(all, _mm_unpackhi_epi64(all, all));
  // An attempt on the last byte, or one whose 2nd byte is the last, goes on in the next block.
  const auto lastBegins = static_cast<std::uint64_t>(_mm256_extract_epi64(begins, 3));
  const auto lastLong = static_cast<std::uint64_t>(_mm256_extract_epi64(long_, 3));
  sum.open = lastBegins >> 63 ? Open::AfterLead : (lastLong >> 62) & 1 ? Open::AfterSecond : Open::None;
  sum.taken = _mm_cvtsi128_si32(all) - (sum.open == Open::None ? 0 : 1);
  return true;
}

KELVANO_WIDE_TARGET inline bool Wide::SumBlock(const std::uint8_t* p, std::int32_t from, bool recording,
                                               BlockSum& sum) {
  return recording ? SumBlockOf<true>(p, from, sum) : SumBlockOf<false>(p, from, sum);
}
#endif

// The matches of a stretch at view offset at, given by the bits of their 3rd bytes.
void RecordMatches(std::uint64_t thirds, std::int32_t at) {
  for (; thirds != 0; thirds &= thirds - 1) RecordMatchAt(at + std::countr_zero(thirds) - 2);
}

// Hands out the first count bytes of the view.
void HandOut(BufferedFile& file, const std::uint8_t* p, std::int32_t count) {
  ScanByte = p[count - 1];
  ScanPos = CheckedAdd(ScanPos, count);
  BufSkip(file, count);
}

// The dot falls in the stretch at view offset at, on the pass that begins at the due-th
// (from 0) of its starts: the matches before it are kept, its first byte is handed out,
// the dot written and the pass finished.
void DotInStretch(BufferedFile& file, const std::uint8_t* p, std::uint64_t starts, std::uint64_t thirds,
                  std::int32_t at, std::int32_t due, std::int32_t& dotCount) {
  for (std::int32_t i = 0; i < due; ++i) starts &= starts - 1;
  const int first = std::countr_zero(starts);
  RecordMatches(thirds & Below(first), ScanPos + at);
  HandOut(file, p, at + first + 1);
  WriteDot(dotCount);
  FinishPass(file);
}

// All the passes over the unread bytes of the buffer, as FinishPass after each first byte
// would make them: it hands the bytes out (BufSkip, which reads the next block) and leaves
// open the attempt that the last of them began, unless a dot falls among them. Then it
// hands out the bytes up to the first one of the pass that writes it, writes it, finishes
// that pass and returns. A stretch without BAh, with nothing carried into it, costs little
// more than a compare.
template <typename Isa>
inline void ScanViewWith(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount, Open& open) {
  const BufBytes view = BufUnread(file);
  const std::uint8_t* const p = view.Data;
  const std::int32_t n = view.Size;
  const std::int32_t base = ScanPos;

  std::int32_t from = 0;
  for (; open != Open::None && from < n; ++from) open = GoOn(open, p[from], base + from);
  if (from == n) return HandOut(file, p, n);
  std::int32_t due = dotStep - dotCount;  // passes before the one that writes the dot
  BlockSum sum;
  if (n == BufBlockSize && due >= BufBlockSize && Isa::SumBlock(p, from, StickCount < StickTableSize, sum)) {
    due -= n - from - sum.taken;
    open = sum.open;
    dotCount = dotStep - due;
    return HandOut(file, p, n);
  }

  // The bytes after the whole stretches are seen as the last 64 of the view shifted down,
  // or through a copy when the view is shorter than that.
  const int whole = n / 64;
  const int tail = n % 64;
  alignas(32) std::uint8_t copy[64] = {};
  const std::uint8_t* tailBytes = p + n - 64;
  if (whole == 0) tailBytes = static_cast<const std::uint8_t*>(std::memcpy(copy, p, static_cast<std::size_t>(n)));
  const int tailShift = whole == 0 ? 0 : 64 - tail;
  const auto tailClass = [=](std::uint8_t value) { return tail == 0 ? 0 : Isa::Equal(tailBytes, value) >> tailShift; };

  const bool recording = StickCount < StickTableSize;
  constexpr std::uint64_t All = ~std::uint64_t{0};
  Carry carry;
  std::uint64_t valid = ~Below(from);
  for (int k = 0; k < whole; ++k) {
    if (valid == All && (carry.begins >> 62) == 0) {
      // Stretches without BAh, where no dot falls: a pass a byte.
      const int skipFrom = k;
      for (; k < whole && due >= 64 && !Isa::Any(p + 64 * k, Lead); ++k) due -= 64;
      if (k != skipFrom) {
        carry = {};
        if (k == whole) break;
      }
    }
    const std::uint8_t* const q = p + 64 * k;
    const std::uint64_t leadNext = 64 * (k + 1) < n && q[64] == Lead;  // for a link on the last byte
    const Taken taken = TakenBy<Isa>(Isa::Equal(q, Lead) & valid, Isa::Equal(q, Second), leadNext, carry);
    const std::uint64_t starts = ~(taken.second | taken.third) & valid;
    const std::uint64_t thirds = recording ? taken.third & Isa::Equal(q, Third) : 0;
    const int passes = Isa::Count(starts);
    if (passes > due) return DotInStretch(file, p, starts, thirds, 64 * k, due, dotCount);
    due -= passes;
    if (thirds != 0) RecordMatches(thirds, base + 64 * k);
    valid = All;
  }
  if (tail == 0) {
    open = OpenAt({0, 0}, carry, 64);
  } else {
    valid &= Below(tail);
    const Taken taken = TakenBy<Isa>(tailClass(Lead) & valid, tailClass(Second), 0, carry);
    const std::uint64_t starts = ~(taken.second | taken.third) & valid;
    const std::uint64_t thirds = recording ? taken.third & tailClass(Third) & valid : 0;
    const int passes = Isa::Count(starts);
    if (passes > due) return DotInStretch(file, p, starts, thirds, 64 * whole, due, dotCount);
    due -= passes;
    RecordMatches(thirds, base + 64 * whole);
    open = OpenAt(taken, carry, tail);
  }
  dotCount = dotStep - due;
  HandOut(file, p, n);
}

// The passes over the whole file, view by view; the open attempt at the end takes its next
// byte past the end, as a 0.
template <typename Isa>
inline void ScanAllWith(BufferedFile& file, std::int32_t dotStep) {
  std::int32_t dotCount = 0;
  Open open = Open::None;
  while (!BufAtEnd(file)) ScanViewWith<Isa>(file, dotStep, dotCount, open);
  if (open != Open::None) TakeByte(file);
}

// One loop per instruction set, chosen once a scan, so that the block reads come back to a
// shallow stack.
__attribute__((flatten)) void ScanAllPlain(BufferedFile& file, std::int32_t dotStep) {
  ScanAllWith<Plain>(file, dotStep);
}

#if defined(__x86_64__) && defined(__GNUC__)
KELVANO_WIDE_TARGET __attribute__((flatten)) void ScanAllWide(BufferedFile& file, std::int32_t dotStep) {
  ScanAllWith<Wide>(file, dotStep);
}
#endif

using ScanAllFn = void (*)(BufferedFile&, std::int32_t);

ScanAllFn WidestScan() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul")) {
    return ScanAllWide;
  }
#endif
  return ScanAllPlain;
}

ScanAllFn ScanAll = WidestScan();

}  // namespace

bool UseWideScan(bool wide) {
  ScanAll = wide ? WidestScan() : ScanAllPlain;
  return ScanAll != ScanAllPlain;
}

bool LocateStickRoutines(std::string_view name) {
  BufferedFile file{};
  BufOpen(file, name);
  ScannedFile = FileIdentity(file.DataFile);
  CheckPending();
  StickCount = 0;
  ScanPos = 0;
  const std::int32_t dotStep = BufSize(file) / DotsPerLine;
  WriteText("  Locating Stick Routines.");
  CheckPending();
  ScanAll(file, dotStep);
  BufClose(file);
  const bool recognised = StickCount == 4;
  EndLine();
  CheckPending();
  return recognised;
}

}  // namespace kelvano
