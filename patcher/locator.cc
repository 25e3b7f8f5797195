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

// One pass: a byte, a dot when due, and the rest of the attempt.
void ScanPass(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount) {
  TakeByte(file);
  dotCount = CheckedAdd(dotCount, 1);
  if (dotCount > dotStep) WriteDot(dotCount);
  FinishPass(file);
}

// The passes over bytes already in the buffer are worked out with bit masks, 64 bytes at
// a time (bit i stands for byte i), so that a large file costs little more than reading it.
//
// From a pass start on, a pass begins at every byte but the 2nd and 3rd of an attempt, and
// an attempt begins at each BAh that begins a pass. Within a chain of BAh bytes, which a
// lone 01h may link (in BA 01 BA the 2nd BAh is a 3rd byte, or a pass of its own if the 1st
// was a 2nd byte), attempts begin at the 1st, 3rd, 5th... BAh; the parity of the BAh bytes
// in front of a chain's start, spread through the chain by an add, tells them apart.

// What goes on from one 64-byte stretch to the next.
struct Carry {
  std::uint64_t lead = 0;   // the last stretch's BAh bytes (its top bit is the byte in front)
  std::uint64_t chain = 0;  // and its chain bytes
  std::uint64_t odd = 0;    // the chain going on has had an odd number of BAh so far
};

struct Attempts {
  std::uint64_t begins;   // BAh bytes that begin a pass
  std::uint64_t long_;    // of those, the ones whose 2nd byte is 01h: they take a 3rd
  std::uint64_t matches;  // of those, the ones whose 3rd byte is 02h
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
  static constexpr bool Groups = false;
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
  static inline void EqualInto(const std::uint8_t* p, std::uint8_t value, std::uint64_t* word) {
    *word = Equal(p, value);
  }
  static inline int Count(std::uint64_t x) { return CountBits(x); }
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
  static constexpr bool Groups = true;
  static KELVANO_WIDE_TARGET inline std::uint64_t Equal(const std::uint8_t* p, std::uint8_t value) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v))))
               << 32;
  }
  // Half by half, with no shifting to join them.
  static KELVANO_WIDE_TARGET inline void EqualInto(const std::uint8_t* p, std::uint8_t value, std::uint64_t* word) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    const std::int32_t low =
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v));
    const std::int32_t high =
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), v));
    std::memcpy(reinterpret_cast<char*>(word), &low, 4);
    std::memcpy(reinterpret_cast<char*>(word) + 4, &high, 4);
  }
  static KELVANO_WIDE_TARGET inline int Count(std::uint64_t x) { return std::popcount(x); }
  static KELVANO_WIDE_TARGET inline std::uint64_t PrefixParity(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};
#endif

constexpr int MaxStretches = BufBlockSize / 64;

// The byte classes of the whole stretches of the buffer, a word each from index 1 on;
// index 0 stays clear, and the word after the last holds the 2 bytes that follow it.
struct Classes {
  std::uint64_t lead[MaxStretches + 2];
  std::uint64_t second[MaxStretches + 2];
  std::uint64_t third[MaxStretches + 2];
};

// The attempts that begin in a stretch, given its classes and those of the next (only
// the first two bytes of which matter).
template <typename Isa>
inline Attempts AttemptsOf(std::uint64_t a, std::uint64_t o, std::uint64_t t, std::uint64_t aNext,
                           std::uint64_t oNext, std::uint64_t tNext, Carry& carry) {
  const std::uint64_t link = o & ((a << 1) | (carry.lead >> 63)) & ((a >> 1) | (aNext << 63));
  const std::uint64_t chain = a | link;
  const std::uint64_t chainStart = chain & ~((chain << 1) | (carry.chain >> 63));
  const std::uint64_t inclusive = Isa::PrefixParity(a);  // chains start at a BAh: even in front
  const std::uint64_t sum = chain + (chainStart & ~inclusive) + carry.odd;
  const std::uint64_t odd = chain & ~sum;  // the add's carry out is the top bit
  const std::uint64_t begins = a & (inclusive ^ odd);
  const std::uint64_t long_ = begins & ((o >> 1) | (oNext << 63));
  carry.lead = a;
  carry.chain = chain;
  // The next stretch counts BAh bytes from its own start.
  carry.odd = (odd ^ (inclusive & chain)) >> 63;
  return {begins, long_, long_ & ((t >> 2) | (tNext << 62))};
}

template <typename Isa>
inline Attempts AttemptsAt(const Classes& c, int k, Carry& carry) {
  return AttemptsOf<Isa>(c.lead[k + 1], c.second[k + 1], c.third[k + 1], c.lead[k + 2], c.second[k + 2],
                         c.third[k + 2], carry);
}

#if defined(__x86_64__) && defined(__GNUC__)
KELVANO_WIDE_TARGET inline __m256i LoadWords(const std::uint64_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// The lanes of v moved up by one, lane 0 taken from lane 3 of before.
KELVANO_WIDE_TARGET inline __m256i LanesAfter(__m256i before, __m256i v) {
  return _mm256_blend_epi32(_mm256_permute4x64_epi64(v, 0x90), _mm256_permute4x64_epi64(before, 0xFF), 0x03);
}

// Bits set in each lane's byte, by nibbles.
KELVANO_WIDE_TARGET inline __m256i BitsPerByte(__m256i v) {
  const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                              2, 2, 3, 2, 3, 3, 4);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  return _mm256_add_epi8(_mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(v, lowNibble)),
                         _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble)));
}

// Stretches four at a time, one per 64-bit lane, by the same formulas, from stretch k on
// while no dot can fall among them (due stays above what four can hold) and up to limit.
// It stops short of a group where a match is to be kept or a chain fills a stretch (then
// a carry could run through several lanes), leaving those to the caller; it returns the
// first stretch it did not take, with due, carry and spill as after the ones it did.
KELVANO_WIDE_TARGET inline int FourAtATime(const Classes& c, int k, int limit, bool recording, std::int32_t& due,
                                           Carry& carry, std::uint64_t& spill) {
  const __m256i low63 = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF);
  const __m256i allOnes = _mm256_set1_epi8(-1);
  __m256i chainBefore = _mm256_set1_epi64x(static_cast<long long>(carry.chain));  // lane 3 counts
  __m256i oddBefore = _mm256_set1_epi64x(static_cast<long long>(carry.odd));
  __m256i lastBegins = _mm256_setzero_si256(), lastLong = _mm256_setzero_si256();
  __m256i counts = _mm256_setzero_si256();  // bits of begins and long_ per byte, a few groups' worth
  int groups = 0;
  // At most 16 per byte and group, so 15 groups fit a byte; a view has fewer.
  for (; k + 4 <= limit && due - 4 * 64 * groups >= 4 * 64 + 2 && groups < 15; k += 4, ++groups) {
    const __m256i a = LoadWords(c.lead + k + 1);
    const __m256i aBefore = LoadWords(c.lead + k);  // the word before stretch k is its carry.lead
    const __m256i aNext = LoadWords(c.lead + k + 2);
    const __m256i o = LoadWords(c.second + k + 1);
    const __m256i oNext = LoadWords(c.second + k + 2);
    const __m256i aUp = _mm256_or_si256(_mm256_slli_epi64(a, 1), _mm256_srli_epi64(aBefore, 63));
    const __m256i aDown = _mm256_or_si256(_mm256_srli_epi64(a, 1), _mm256_slli_epi64(aNext, 63));
    const __m256i chain = _mm256_or_si256(a, _mm256_and_si256(o, _mm256_and_si256(aUp, aDown)));
    const __m256i chainUp = _mm256_or_si256(_mm256_slli_epi64(chain, 1),
                                            _mm256_srli_epi64(LanesAfter(chainBefore, chain), 63));
    const __m256i chainStart = _mm256_andnot_si256(chainUp, chain);
    __m256i inclusive = _mm256_xor_si256(a, _mm256_slli_epi64(a, 1));
    inclusive = _mm256_xor_si256(inclusive, _mm256_slli_epi64(inclusive, 2));
    inclusive = _mm256_xor_si256(inclusive, _mm256_slli_epi64(inclusive, 4));
    inclusive = _mm256_xor_si256(inclusive, _mm256_slli_epi64(inclusive, 8));
    inclusive = _mm256_xor_si256(inclusive, _mm256_slli_epi64(inclusive, 16));
    inclusive = _mm256_xor_si256(inclusive, _mm256_slli_epi64(inclusive, 32));
    const __m256i sum0 = _mm256_add_epi64(chain, _mm256_andnot_si256(inclusive, chainStart));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi64(_mm256_and_si256(sum0, low63), low63), allOnes)) break;
    // With no chain through a whole lane, the carry out of each lane does not hang on the
    // carry into it.
    const __m256i out = _mm256_srli_epi64(
        _mm256_xor_si256(_mm256_andnot_si256(sum0, chain), _mm256_and_si256(inclusive, chain)), 63);
    const __m256i sum = _mm256_add_epi64(sum0, LanesAfter(oddBefore, out));
    const __m256i begins = _mm256_and_si256(a, _mm256_xor_si256(inclusive, _mm256_andnot_si256(sum, chain)));
    const __m256i long_ = _mm256_and_si256(
        begins, _mm256_or_si256(_mm256_srli_epi64(o, 1), _mm256_slli_epi64(oNext, 63)));
    if (recording) {
      const __m256i t = LoadWords(c.third + k + 1);
      const __m256i tNext = LoadWords(c.third + k + 2);
      const __m256i matches = _mm256_and_si256(
          long_, _mm256_or_si256(_mm256_srli_epi64(t, 2), _mm256_slli_epi64(tNext, 62)));
      if (!_mm256_testz_si256(matches, matches)) break;
    }
    counts = _mm256_add_epi8(counts, _mm256_add_epi8(BitsPerByte(begins), BitsPerByte(long_)));
    chainBefore = chain;
    oddBefore = out;
    lastBegins = begins;
    lastLong = long_;
  }
  if (groups == 0) return k;
  const __m256i perLane = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  __m128i total = _mm_add_epi64(_mm256_castsi256_si128(perLane), _mm256_extracti128_si256(perLane, 1));
  total = _mm_add_epi64(total, _mm_unpackhi_epi64(total, total));
  due -= 4 * 64 * groups - _mm_cvtsi128_si32(total);
  carry.lead = c.lead[k];
  carry.chain = static_cast<std::uint64_t>(_mm256_extract_epi64(chainBefore, 3));
  carry.odd = static_cast<std::uint64_t>(_mm256_extract_epi64(oddBefore, 3));
  spill = (static_cast<std::uint64_t>(_mm256_extract_epi64(lastBegins, 3)) >> 63) |
          (static_cast<std::uint64_t>(_mm256_extract_epi64(lastLong, 3)) >> 62);
  return k;
}
#endif

// Where a walk over whole stretches stands.
struct Walk {
  int stretch = 0;
  std::int32_t due = 0;     // passes before the next dot, less those that spill into the stretch
  std::uint64_t spill = 0;  // its bytes 0 and 1 taken by an attempt of the stretch before
  Carry carry;
  Attempts found{0, 0, 0};  // of the stretch it stopped at
};

// Goes over the stretches from walk.stretch on while nothing needs a closer look: it
// stops after working out a stretch where the dot may fall or a match is to be kept, or
// at the end.
template <typename Isa>
inline void WalkStretches(const Classes& c, int stretches, bool recording, Walk& walk) {
  int k = walk.stretch;
  std::int32_t due = walk.due;
  std::uint64_t spill = walk.spill;
  Carry carry = walk.carry;
  Attempts found{0, 0, 0};
  int single = 0;  // stretches to take one by one after four at once gave up
  while (k < stretches) {
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (Isa::Groups) {
      if (single == 0) {
        const int from = k;
        k = FourAtATime(c, k, stretches, recording, due, carry, spill);
        if (k >= stretches) break;
        if (k == from || k + 4 <= stretches) single = 4;  // the group at k gave up
        if (k != from) continue;
      }
    }
#endif
    found = AttemptsAt<Isa>(c, k, carry);
    if (due < 64 + 2 || (recording && found.matches != 0)) break;
    due -= 64 - Isa::Count(found.begins) - Isa::Count(found.long_);
    spill = (found.begins >> 63) | (found.long_ >> 62);
    ++k;
    if (single > 0) --single;
  }
  walk = {k, due, spill, carry, found};
}

// The passes that begin and end within the unread bytes of the buffer, as if each had
// been made by ScanPass; it returns at a pass start, near the end of the bytes, or right
// after the pass that wrote a dot. The bytes are handed out (BufSkip, which may read the
// next block) only after the dot of every pass that began before them.
template <typename Isa>
inline bool ScanBufferedWith(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount, bool& dense) {
  const BufBytes view = BufUnread(file);
  const std::uint8_t* const p = view.Data;
  const std::int32_t n = view.Size;
  const std::int32_t base = ScanPos;
  // Passes before the next dot, less those that began before pos and spill into it.
  std::int32_t due = dotStep - dotCount;
  std::int32_t pos = 0;

  const auto handOut = [&](std::int32_t count) {
    ScanByte = p[count - 1];
    ScanPos = CheckedAdd(ScanPos, count);
    BufSkip(file, count);
  };
  const auto recordMatches = [&](std::uint64_t matches, std::int32_t at) {
    for (; matches != 0; matches &= matches - 1) RecordMatchAt(base + at + std::countr_zero(matches));
  };
  // The pass that writes the dot begins at byte first: that byte is handed out, then the
  // dot is written and the pass finished as ScanPass would.
  const auto dotAt = [&](std::int32_t first) {
    handOut(first + 1);
    WriteDot(dotCount);
    FinishPass(file);
    return true;
  };
  // The same, for the due-th (from 0) of starts in the stretch at at.
  const auto dotIn = [&](std::uint64_t starts, int dueHere, std::uint64_t matches, std::int32_t at) {
    for (int i = 0; i < dueHere; ++i) starts &= starts - 1;
    const int first = std::countr_zero(starts);
    recordMatches(matches & ((std::uint64_t{1} << first) - 1), at);
    return dotAt(at + first);
  };

  // Where BAh is rare, memchr finds each one and the passes in between are counted in
  // bulk; once they come thick the rest goes by the masks below, and so does the next
  // view when this one had many attempts. Every pass that begins before end also ends
  // within the view.
  const std::int32_t end = n - 2;
  const std::int32_t dueAtStart = due;
  for (int near = dense ? 3 : 0; pos < end && near < 3;) {
    const void* const hit = std::memchr(p + pos, Lead, static_cast<std::size_t>(end - pos));
    const std::int32_t lead =
        hit != nullptr ? static_cast<std::int32_t>(static_cast<const std::uint8_t*>(hit) - p) : end;
    near = lead - pos < 32 ? near + 1 : 0;
    if (lead - pos > due) return dotAt(pos + due);
    due -= lead - pos;
    pos = lead;
    if (pos == end) break;
    if (due == 0) return dotAt(pos);
    --due;
    if (p[pos + 1] != Second) {
      pos += 2;
    } else {
      if (p[pos + 2] == Third) RecordMatchAt(base + pos);
      pos += 3;
    }
  }

  if (pos < end) {
    // Whole stretches from pos, each followed by the 2 bytes an attempt can reach; their
    // classes first, all at once, then the passes. When the bytes end with a whole
    // stretch, its classes serve the tail below too.
    const std::uint8_t* const d = p + pos;
    const std::int32_t m = n - pos;
    const std::int32_t start = pos;
    const int stretches = (m - 2) / 64;
    const bool wholeLast = m % 64 == 0;
    Classes classes;
    classes.lead[0] = classes.second[0] = classes.third[0] = 0;
    // Once the table is full no match counts, so the 3rd bytes need no looking at.
    const bool recording = StickCount < StickTableSize;
    const int classed = stretches + (wholeLast ? 1 : 0);
    for (int k = 0; k < classed; ++k) {
      const std::uint8_t* const q = d + 64 * k;
      Isa::EqualInto(q, Lead, &classes.lead[k + 1]);
      Isa::EqualInto(q, Second, &classes.second[k + 1]);
      if (recording) {
        Isa::EqualInto(q, Third, &classes.third[k + 1]);
      } else {
        classes.third[k + 1] = 0;
      }
    }
    if (!wholeLast) {
      const std::uint8_t* const after = d + 64 * stretches;
      const auto two = [after](std::uint8_t value) {
        return static_cast<std::uint64_t>(after[0] == value) | static_cast<std::uint64_t>(after[1] == value) << 1;
      };
      classes.lead[stretches + 1] = two(Lead);
      classes.second[stretches + 1] = two(Second);
      classes.third[stretches + 1] = two(Third);
    }
    Walk walk;
    walk.due = due;
    for (;;) {
      WalkStretches<Isa>(classes, stretches, recording && StickCount < StickTableSize, walk);
      if (walk.stretch == stretches) break;
      const Attempts& found = walk.found;
      const std::int32_t at = start + 64 * walk.stretch;
      if (walk.due < 64 + 2) {  // count the passes that begin in these bytes
        const std::uint64_t starts = ~(found.begins << 1 | found.long_ << 2 | walk.spill);
        const int dueHere = walk.due - Isa::Count(walk.spill);
        if (Isa::Count(starts) > dueHere) return dotIn(starts, dueHere, found.matches, at);
      }
      walk.due -= 64 - Isa::Count(found.begins) - Isa::Count(found.long_);
      if (StickCount < StickTableSize) recordMatches(found.matches, at);
      walk.spill = (found.begins >> 63) | (found.long_ >> 62);
      ++walk.stretch;
    }
    // The bytes the last attempt spilled into are its own.
    pos = start + 64 * stretches + Isa::Count(walk.spill);
    due = walk.due - Isa::Count(walk.spill);

    const std::int32_t rest = n - pos;
    if (rest > 2) {
      // The last passes, from a pass start with a fresh carry, seen through 64 bytes that
      // end the view (or a copy when there are fewer), shifted so that nothing past the
      // view shows.
      alignas(32) std::uint8_t copy[64] = {};
      const std::uint8_t* q = p + pos;
      int shift = 0;
      int limit = 62;
      if (rest < 64) {
        limit = rest - 2;
        if (n >= 64) {
          q = p + n - 64;
          shift = 64 - rest;
        } else {
          std::memcpy(copy, p + pos, static_cast<std::size_t>(rest));
          q = copy;
        }
      }
      const std::uint64_t inLimit = (std::uint64_t{1} << limit) - 1;
      Carry fresh;
      Attempts found{0, 0, 0};
      if (wholeLast && q == d + 64 * stretches) {
        const int last = stretches + 1;
        found = AttemptsOf<Isa>(classes.lead[last] >> shift, classes.second[last] >> shift,
                                classes.third[last] >> shift, 0, 0, 0, fresh);
      } else {
        found = AttemptsOf<Isa>(Isa::Equal(q, Lead) >> shift, Isa::Equal(q, Second) >> shift,
                                Isa::Equal(q, Third) >> shift, 0, 0, 0, fresh);
      }
      found.begins &= inLimit;
      found.long_ &= found.begins;
      found.matches &= found.begins;
      const std::uint64_t starts = ~(found.begins << 1 | found.long_ << 2) & inLimit;
      const int passes = Isa::Count(starts);
      if (passes > due) return dotIn(starts, due, found.matches, pos);
      due -= passes;
      recordMatches(found.matches, pos);
      // Bytes limit and limit+1 may belong to the last attempts.
      pos += limit + Isa::Count(((found.begins | found.long_ << 1) >> (limit - 1)) & 3);
    }
  }
  // The last bytes are single passes too when no attempt begins there; the one on the
  // last byte reads the next block before its dot.
  const std::int32_t left = n - pos;
  if (left > 0 && left <= 2 && p[pos] != Lead && p[n - 1] != Lead) {
    if (left > due) return dotAt(pos + due);
    due -= left;
    pos = n;
  }
  dotCount = dotStep - due;
  if (pos == 0) return false;
  dense = pos - (dueAtStart - due) > pos / 16;  // bytes taken as 2nd or 3rd of an attempt
  handOut(pos);
  return true;
}

__attribute__((flatten)) bool ScanBufferedPlain(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount,
                                                bool& dense) {
  return ScanBufferedWith<Plain>(file, dotStep, dotCount, dense);
}

#if defined(__x86_64__) && defined(__GNUC__)
KELVANO_WIDE_TARGET __attribute__((flatten)) bool ScanBufferedWide(BufferedFile& file, std::int32_t dotStep,
                                                                   std::int32_t& dotCount, bool& dense) {
  return ScanBufferedWith<Wide>(file, dotStep, dotCount, dense);
}
#endif

using ScanBufferedFn = bool (*)(BufferedFile&, std::int32_t, std::int32_t&, bool&);

ScanBufferedFn WidestScan() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul")) {
    return ScanBufferedWide;
  }
#endif
  return ScanBufferedPlain;
}

ScanBufferedFn ScanBuffered = WidestScan();

}  // namespace

bool UseWideScan(bool wide) {
  ScanBuffered = wide ? WidestScan() : ScanBufferedPlain;
  return ScanBuffered != ScanBufferedPlain;
}

bool LocateStickRoutines(std::string_view name) {
  BufferedFile file{};
  BufOpen(file, name);
  ScannedFile = FileIdentity(file.DataFile);
  CheckPending();
  StickCount = 0;
  ScanPos = 0;
  std::int32_t dotCount = 0;
  const std::int32_t dotStep = BufSize(file) / DotsPerLine;
  WriteText("  Locating Stick Routines.");
  CheckPending();
  // The plain pass only where the buffered bytes cannot finish one.
  bool dense = false;
  while (!BufAtEnd(file)) {
    if (!ScanBuffered(file, dotStep, dotCount, dense)) ScanPass(file, dotStep, dotCount);
  }
  BufClose(file);
  const bool recognised = StickCount == 4;
  EndLine();
  CheckPending();
  return recognised;
}

}  // namespace kelvano
