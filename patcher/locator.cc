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
  bool pairs;          // some attempt in it is BA 01, a guess at the next block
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
  static inline bool SumBlock(const std::uint8_t*, std::int32_t, bool, bool&, BlockSum&) { return false; }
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
                                                  bool& dense, BlockSum& sum);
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
constexpr int Chunks = BufBlockSize / 32;

KELVANO_WIDE_TARGET inline __m256i Bytes32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Where BA 01 02 begins among the 32 bytes from p (it may end 2 bytes after them).
KELVANO_WIDE_TARGET inline __m256i SignaturesAt(const std::uint8_t* p) {
  const __m256i pairs = _mm256_and_si256(_mm256_cmpeq_epi8(Bytes32(p + 1), _mm256_set1_epi8(Second)),
                                         _mm256_cmpeq_epi8(Bytes32(p + 2), _mm256_set1_epi8(Third)));
  return _mm256_and_si256(_mm256_cmpeq_epi8(Bytes32(p), _mm256_set1_epi8(static_cast<char>(Lead))), pairs);
}

// The 32-bit mask of chunk c into the words from 1 on; on x86 the low half of a word
// comes first.
inline void StoreMask(std::uint64_t* words, int chunk, std::int32_t mask) {
  std::memcpy(reinterpret_cast<char*>(words + 1) + 4 * chunk, &mask, 4);
}

// f for each chunk of a block but the last, eight a turn: GCC leaves a plain loop rolled,
// and the loop's own instructions then are a fifth of the work.
template <typename F>
KELVANO_WIDE_TARGET inline void ForChunks(F f) {
  constexpr int Turn = 8;
  int k = 0;
  for (; k + Turn <= Chunks - 1; k += Turn) {
    for (int j = 0; j < Turn; ++j) f(k + j);
  }
  for (; k < Chunks - 1; ++k) f(k);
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

// The classes of a whole block, a word per stretch from index 1 on, with words 0 and
// BlockStretches+1 clear: its BAh bytes, and its bytes followed by 01h (all that the
// formulas need of 01h; the signature test shares the compare). The second is only made
// for a block where some BAh is followed by 01h.
struct BlockClasses {
  alignas(32) std::uint64_t lead[BlockStretches + 2];
  alignas(32) std::uint64_t then[BlockStretches + 2];
};

// The 01h mask of the last 32 bytes, shifted to the bytes before: what follows the last
// one is not known yet.
KELVANO_WIDE_TARGET inline std::int32_t LastThen(const std::uint8_t* last) {
  const std::uint32_t seconds = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes32(last), _mm256_set1_epi8(Second))));
  return static_cast<std::int32_t>(seconds >> 1);
}

// Both classes in one pass, and (when recording) whether BA 01 02 shows anywhere: one that
// an attempt begins at is a match. It is looked for where it begins before the last 2
// bytes; there, the next block sees whether it ends. False for a signature.
template <bool Recording>
KELVANO_WIDE_TARGET inline bool ClassifyBlock(const std::uint8_t* p, BlockClasses& c) {
  __m256i signatures = _mm256_setzero_si256();
  ForChunks([&](int k) KELVANO_WIDE_TARGET { ClassifyChunk<Recording>(p, k, c.lead, c.then, signatures); });
  const std::uint8_t* const last = p + BufBlockSize - 32;
  StoreMask(c.lead, Chunks - 1,
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes32(last), _mm256_set1_epi8(static_cast<char>(Lead)))));
  StoreMask(c.then, Chunks - 1, LastThen(last));
  if (!Recording) return true;
  signatures = _mm256_or_si256(signatures, SignaturesAt(p + BufBlockSize - 34));
  return _mm256_testz_si256(signatures, signatures);
}

// Where BA 01 is rare: the BAh bytes first, whether there are any, and whether any is
// followed by 01h; only then the other class and the signatures. False for a signature.
template <bool Recording>
KELVANO_WIDE_TARGET inline bool ClassifyBlockSparse(const std::uint8_t* p, BlockClasses& c, bool& leads, bool& pairs) {
  const __m256i vLead = _mm256_set1_epi8(static_cast<char>(Lead));
  const __m256i vSecond = _mm256_set1_epi8(Second);
  __m256i pairsSeen = _mm256_setzero_si256();
  ForChunks([&](int k) KELVANO_WIDE_TARGET {
    const std::uint8_t* const q = p + 32 * k;
    const __m256i isLead = _mm256_cmpeq_epi8(Bytes32(q), vLead);
    StoreMask(c.lead, k, _mm256_movemask_epi8(isLead));
    pairsSeen = _mm256_or_si256(pairsSeen, _mm256_and_si256(isLead, _mm256_cmpeq_epi8(Bytes32(q + 1), vSecond)));
  });
  const std::uint8_t* const last = p + BufBlockSize - 32;
  const std::int32_t lastLeads = _mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes32(last), vLead));
  StoreMask(c.lead, Chunks - 1, lastLeads);
  __m256i leadsSeen = Words(c.lead + 1);
  for (int k = 4; k < BlockStretches; k += 4) leadsSeen = _mm256_or_si256(leadsSeen, Words(c.lead + k + 1));
  leads = !_mm256_testz_si256(leadsSeen, leadsSeen);
  const std::int32_t lastThen = LastThen(last);
  pairs = !_mm256_testz_si256(pairsSeen, pairsSeen) || (lastLeads & lastThen) != 0;
  // Without BA 01 the formulas do not look at the other class, and there is no signature.
  return !pairs || ClassifyBlock<Recording>(p, c);
}

// The sum of per-byte counts and of per-lane ones.
KELVANO_WIDE_TARGET inline std::int32_t TotalOf(__m256i byteCounts, __m256i laneCounts) {
  const __m256i perLane = _mm256_add_epi64(_mm256_sad_epu8(byteCounts, _mm256_setzero_si256()), laneCounts);
  __m128i all = _mm_add_epi64(_mm256_castsi256_si128(perLane), _mm256_extracti128_si256(perLane, 1));
  all = _mm_add_epi64(all, _mm_unpackhi_epi64(all, all));
  return _mm_cvtsi128_si32(all);
}

// Bit i of each lane of stretches k to k+3: byte i+1 is BAh; a holds their own BAh bytes.
KELVANO_WIDE_TARGET inline __m256i LeadsNext(const BlockClasses& c, int k, __m256i a) {
  return _mm256_or_si256(_mm256_srli_epi64(a, 1), _mm256_slli_epi64(Words(c.lead + k + 2), 63));
}

// The BAh bytes of a block with no BA 01 in it (the caller knows): where none is followed
// by another, each begins an attempt of two bytes. False where one is.
KELVANO_WIDE_TARGET inline bool SumLoneLeads(const BlockClasses& c, BlockSum& sum) {
  __m256i adjacent = _mm256_setzero_si256(), counts = adjacent;
  for (int k = 0; k < BlockStretches; k += 4) {
    const __m256i a = Words(c.lead + k + 1);
    adjacent = _mm256_or_si256(adjacent, _mm256_and_si256(a, LeadsNext(c, k, a)));
    counts = _mm256_add_epi8(counts, BitsPerByte(a));
  }
  if (!_mm256_testz_si256(adjacent, adjacent)) return false;
  // The 2nd byte of each attempt is in the block but where the last byte is BAh.
  const bool last = c.lead[BlockStretches] >> 63;
  sum = {TotalOf(counts, _mm256_setzero_si256()) - (last ? 1 : 0), last ? Open::AfterLead : Open::None, false};
  return true;
}

// What the passes of a classified block come to, four stretches at a time.
struct BlockTally {
  __m256i oddBefore;  // the carry out of each lane of the last group, at bit 0
  __m256i through;    // lanes whose bits 0 to 62 were all chain
  __m256i counts;     // per byte: the attempts begun in it and, one bit on, the long ones
  __m256i tops;       // per lane: long attempts at bit 63, which that shift drops
  __m256i begins, longs;  // of the last group: its lane 3 ends the block
  __m256i longsSeen;   // any long attempt: the guess at the next block
};

KELVANO_WIDE_TARGET inline BlockTally NoTally() {
  const __m256i zero = _mm256_setzero_si256();
  return {zero, zero, zero, zero, zero, zero, zero};
}

// The passes that the formulas of TakenBy find in stretches k to k+3 of a classified
// block, a 64-bit lane each, without a branch on their bytes; with no BA 01 (Pairs false)
// a chain is just a run of BAh.
template <bool Pairs>
KELVANO_WIDE_TARGET inline void TallyStretches(const BlockClasses& c, int k, BlockTally& t) {
  const __m256i a = Words(c.lead + k + 1);
  // Unlike TakenBy's 01h bytes, bit i here is set when byte i+1 is 01h.
  __m256i chain = a, beforeSecond = _mm256_setzero_si256();
  if (Pairs) {
    beforeSecond = Words(c.then + k + 1);
    // BA 01, as seen from the 01h: a link when BAh follows.
    const __m256i pairs = _mm256_and_si256(a, beforeSecond);
    const __m256i pairsBefore = _mm256_and_si256(Words(c.lead + k), Words(c.then + k));
    const __m256i pairsUp = _mm256_or_si256(_mm256_slli_epi64(pairs, 1), _mm256_srli_epi64(pairsBefore, 63));
    const __m256i aDown = LeadsNext(c, k, a);
    chain = _mm256_or_si256(a, _mm256_and_si256(pairsUp, aDown));
  }
  // Bit 0 of a lane starts no chain that counts: a BAh there has its own bit of inclusive
  // set, and a link there (only with BA 01) goes on from the BAh at the top of the lane
  // before.
  __m256i chainUp = _mm256_slli_epi64(chain, 1);
  if (Pairs) chainUp = _mm256_or_si256(chainUp, _mm256_set1_epi64x(1));
  const __m256i chainStart = _mm256_andnot_si256(chainUp, chain);
  const __m256i inclusive = LanePrefixParity(a);
  const __m256i sum0 = _mm256_add_epi64(chain, _mm256_andnot_si256(inclusive, chainStart));
  // Lanes whose bits 0 to 62 are all chain: the carry out of every other lane does not
  // hang on the carry into it.
  const __m256i low63 = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF);
  t.through = _mm256_or_si256(t.through, _mm256_cmpeq_epi64(_mm256_and_si256(sum0, low63), low63));
  const __m256i out = _mm256_srli_epi64(_mm256_andnot_si256(_mm256_xor_si256(sum0, inclusive), chain), 63);
  const __m256i total = _mm256_add_epi64(sum0, LanesAfter(t.oddBefore, out));
  t.oddBefore = out;
  t.begins = _mm256_and_si256(a, _mm256_xor_si256(inclusive, _mm256_andnot_si256(total, chain)));
  if (Pairs) {
    t.longs = _mm256_and_si256(t.begins, beforeSecond);
    t.longsSeen = _mm256_or_si256(t.longsSeen, t.longs);
    // The 3rd byte of each long attempt, one on from its 2nd: apart from every begin.
    t.counts = _mm256_add_epi8(t.counts, BitsPerByte(_mm256_or_si256(t.begins, _mm256_slli_epi64(t.longs, 1))));
    t.tops = _mm256_add_epi64(t.tops, _mm256_srli_epi64(t.longs, 63));
  } else {
    t.counts = _mm256_add_epi8(t.counts, BitsPerByte(t.begins));
  }
}

// False where bits 0 to 62 of a lane were all chain, whatever was carried in: only then
// could the carry into a lane change what it carries out.
KELVANO_WIDE_TARGET inline bool SumTally(const BlockTally& t, BlockSum& sum) {
  if (!_mm256_testz_si256(t.through, t.through)) return false;
  // An attempt on the last byte, or one whose 2nd byte is the last, goes on in the next block.
  const auto lastBegins = static_cast<std::uint64_t>(_mm256_extract_epi64(t.begins, 3));
  const auto lastLongs = static_cast<std::uint64_t>(_mm256_extract_epi64(t.longs, 3));
  sum.open = lastBegins >> 63 ? Open::AfterLead : (lastLongs >> 62) & 1 ? Open::AfterSecond : Open::None;
  sum.taken = TotalOf(t.counts, t.tops) - (sum.open == Open::None ? 0 : 1);
  sum.pairs = !_mm256_testz_si256(t.longsSeen, t.longsSeen);
  return true;
}

template <bool Pairs>
KELVANO_WIDE_TARGET inline bool SumClassified(const BlockClasses& c, BlockSum& sum) {
  BlockTally t = NoTally();
  for (int k = 0; k < BlockStretches; k += 4) TallyStretches<Pairs>(c, k, t);
  return SumTally(t, sum);
}

// The whole block at once, unless a chain fills a lane or a signature shows. dense says
// whether the last block taken whole had an attempt BA 01, as a guess at this one.
KELVANO_WIDE_TARGET inline bool Wide::SumBlock(const std::uint8_t* p, std::int32_t from, bool recording, bool& dense,
                                               BlockSum& sum) {
  BlockClasses c;
  c.lead[0] = c.then[0] = c.lead[BlockStretches + 1] = c.then[BlockStretches + 1] = 0;
  bool leads = true, pairs = true;
  const bool clear =
      dense ? (recording ? ClassifyBlock<true>(p, c) : ClassifyBlock<false>(p, c))
            : (recording ? ClassifyBlockSparse<true>(p, c, leads, pairs) : ClassifyBlockSparse<false>(p, c, leads, pairs));
  if (!clear) return false;
  // The bytes before from went to the attempt that the last block left open.
  c.lead[1] &= ~Below(from);
  if (!leads) {
    sum = {0, Open::None, false};
  } else if (pairs) {
    if (!SumClassified<true>(c, sum)) return false;
  } else if (!SumLoneLeads(c, sum) && !SumClassified<false>(c, sum)) {
    return false;
  }
  dense = sum.pairs;
  return true;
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
// that pass and returns. A whole block where no dot can fall goes at once where it can;
// otherwise a stretch without BAh, with nothing carried into it, costs little more than a
// compare.
template <typename Isa>
inline void ScanViewWith(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount, Open& open, bool& dense) {
  const BufBytes view = BufUnread(file);
  const std::uint8_t* const p = view.Data;
  const std::int32_t n = view.Size;
  const std::int32_t base = ScanPos;

  std::int32_t from = 0;
  for (; open != Open::None && from < n; ++from) open = GoOn(open, p[from], base + from);
  if (from == n) return HandOut(file, p, n);
  std::int32_t due = dotStep - dotCount;  // passes before the one that writes the dot
  BlockSum sum;
  // Once the table is full no match counts, so the 3rd bytes need no looking at.
  const bool recording = StickCount < StickTableSize;
  if (n == BufBlockSize && due >= BufBlockSize && Isa::SumBlock(p, from, recording, dense, sum)) {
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
  bool dense = false;
  while (!BufAtEnd(file)) ScanViewWith<Isa>(file, dotStep, dotCount, open, dense);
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
