#include "HuffmanDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "ByteOrder.h"

// How the decoder works, and why.
//
// Walking the tree one bit per step costs a few cycles a bit whatever the data: about 10 ns a
// byte on a busy screen. The decoder instead reads many bits a step, in the way that suits the
// tree and the data the screen server sends:
//
// - Lookups. The next 9 to 12 bits (more for longer streams) are looked up in a table of every
//   whole code they hold, up to twelve bytes a lookup, stored at the output position in one go.
//   Which bits come next depends on how many the last lookup took, so lookups wait for each
//   other; the loop shifts by a branch per length, which the processor predicts, instead of by
//   the loaded count, so that it can run ahead (see DecodeLookups). A stream meets only some of
//   the table's patterns (a screen about a hundred, a busy cell a few hundred), so an entry is
//   filled in the first time the decoder meets it, by a walk of the tree, rather than all up front.
// - Run mode. Screens are mostly runs of one colour, which take one lookup every few bytes. Where
//   the looked-up bits are one short code repeated, the decoder compares the next 64 bits with
//   that code repeated, writes up to 64 bytes a comparison while they agree, and where the run
//   ends counts the codes that still do. The comparisons find their bits from a position that
//   each advances by a constant, so they do not wait for each other.
// - Codes of one length: a blank or two-colour cell (every code 1 bit long) or an incompressible
//   one (every code 8 bits), or 2 or 4 bits. Each byte of coded bits then decodes to the same
//   bytes wherever it stands: a 256-entry table decodes a byte of coded bits at a time, with no
//   step waiting for another.
// - Codes longer than a lookup are rare by the nature of Huffman codes: the lookup takes the bits
//   that lead to an inner node and the rest is walked bit by bit. Streams under 1 KiB, where the
//   tables cost more than they save, are walked throughout, and so are the last few bytes of a
//   stream where an entry's codes would pass the end of the coded words or the output.
//
// Every limit of the format is checked as in the plain walk: the tree is resolved once and a
// child that names no earlier triple refuses the stream; codes that run past the coded words end
// decoding as truncated; nothing is read past the coded words or written past the output length.
// The decoder allocates nothing: its tables live on the stack (at most 64 KiB).

namespace harnvik {
namespace {

constexpr std::uint32_t kMaxInternalNodes = kMaxHuffmanTableEntries / 3;
// A resolved child: a leaf byte (below kNodeTag) or kNodeTag plus the index of a triple.
constexpr std::uint16_t kNodeTag = 0x100;

// The tree with every child resolved to a leaf byte or a triple's index, and for each node the
// lengths of the shortest and the longest code below it (what the table builder may skip, and
// whether all codes have one length).
struct ResolvedTree {
  std::uint32_t root = 0;
  std::array<std::uint16_t, 2 * kMaxInternalNodes> children;
  std::array<std::uint8_t, kMaxInternalNodes> shortest;
  std::array<std::uint8_t, kMaxInternalNodes> longest;
};

// Where the nearest earlier triple of each identifier stands, found in a step or two: the
// encoder numbers its nodes in order, so identifiers rarely share a slot. The format's own search
// steps back one triple at a time, as many steps as the tree has nodes, for every child.
class NearestTriples {
 public:
  // From now on `id` names `triple` (a later triple of the same identifier replaces an earlier).
  void Record(std::uint16_t id, std::uint32_t triple) {
    if (id <= kHuffmanLeafLimit) return;  // such an identifier is never a child: it is a leaf
    std::uint32_t slot = id % kSlots;
    while (ids_[slot] != 0 && ids_[slot] != id) slot = (slot + 1) % kSlots;
    ids_[slot] = id;
    triples_[slot] = static_cast<std::uint8_t>(triple);
  }

  // The triple `id` names; nothing when no triple recorded so far has that identifier.
  [[nodiscard]] std::optional<std::uint32_t> Find(std::uint16_t id) const {
    for (std::uint32_t slot = id % kSlots; ids_[slot] != 0; slot = (slot + 1) % kSlots) {
      if (ids_[slot] == id) return triples_[slot];
    }
    return std::nullopt;
  }

 private:
  // Twice the most identifiers there can be, so a search always meets an empty slot.
  static constexpr std::uint32_t kSlots = 512;
  static_assert(kSlots >= 2 * kMaxInternalNodes);
  std::array<std::uint16_t, kSlots> ids_{};  // 0: empty
  std::array<std::uint8_t, kSlots> triples_;
};

// Resolves every child once, to the triple the format's search finds (from the triple before
// the one that names the child back to the first, nearest match wins), so the tree is the one the
// encoder meant. A child that names no earlier triple refuses the stream, which also rules out
// cycles: every walk from the root reaches a leaf within 255 steps.
[[nodiscard]] DecodeStatus ResolveTree(const std::uint8_t* table, std::uint32_t nodes,
                                       ResolvedTree& tree) {
  NearestTriples earlier;
  for (std::uint32_t node = 0; node < nodes; ++node) {
    unsigned shortest = 255;
    unsigned longest = 0;
    for (std::uint32_t side = 0; side < 2; ++side) {
      const std::uint16_t child = LoadLe16(table + 6 * node + 2 + 2 * side);
      std::uint16_t resolved;
      if (child <= kHuffmanLeafLimit) {
        resolved = static_cast<std::uint16_t>(child & 0xFFu);
        shortest = 1;
        longest = std::max(longest, 1u);
      } else {
        const std::optional<std::uint32_t> found = earlier.Find(child);
        if (!found) return DecodeStatus::kBadNodeReference;
        resolved = static_cast<std::uint16_t>(kNodeTag + *found);
        // At most 255 nodes deep, so the lengths fit a byte.
        shortest = std::min(shortest, 1u + tree.shortest[*found]);
        longest = std::max(longest, 1u + tree.longest[*found]);
      }
      tree.children[2 * node + side] = resolved;
    }
    tree.shortest[node] = static_cast<std::uint8_t>(shortest);
    tree.longest[node] = static_cast<std::uint8_t>(longest);
    earlier.Record(LoadLe16(table + 6 * node), node);
  }
  tree.root = nodes - 1;
  return DecodeStatus::kOk;
}

// ---- The coded bits ----

// The coded words as a stream of bits, read from the top of a 64-bit container that is topped
// up one 32-bit word at a time: a lookup takes the container's top bits with one shift.
struct CodedBits {
  explicit CodedBits(std::span<const std::uint8_t> words)
      : begin(words.data()), next(begin), end(begin + words.size() / 4 * 4) {}

  [[nodiscard]] bool TakeBit(unsigned& bit) {
    if (count == 0) {
      if (next == end) return false;
      container = std::uint64_t{LoadLe32(next)} << 32;
      next += 4;
      count = 32;
    }
    bit = static_cast<unsigned>(container >> 63);
    container <<= 1;
    --count;
    return true;
  }

  // Tops the container up to more than 32 bits, while words remain.
  void TopUp() {
    if (count <= 32 && next != end) {
      container |= std::uint64_t{LoadLe32(next)} << (32 - count);
      next += 4;
      count += 32;
    }
  }

  void Skip(unsigned bits) {
    container <<= bits;
    count -= bits;
  }

  // Run mode reads the stream by position, the bits taken so far: BitsAt gives the 64 bits from
  // any position before ReadableBefore() (three words from its own on).
  [[nodiscard]] std::size_t Position() const {
    return static_cast<std::size_t>(next - begin) * 8 - count;
  }
  [[nodiscard]] std::size_t ReadableBefore() const {
    const auto words = static_cast<std::size_t>(end - begin) / 4;
    return words < 3 ? 0 : (words - 2) * 32;
  }
  [[nodiscard]] std::uint64_t BitsAt(std::size_t position) const {
    const std::uint8_t* at = begin + position / 32 * 4;
    const unsigned offset = position % 32;
    const std::uint64_t high = (std::uint64_t{LoadLe32(at)} << 32) | LoadLe32(at + 4);
    const std::uint64_t low = LoadLe32(at + 8);
    return (high << offset) | (low >> 1 >> (31 - offset));
  }
  // Continues reading at `position`, which is at or after Position().
  void Seek(std::size_t position) {
    next = begin + position / 32 * 4;
    container = 0;
    count = 0;
    TopUp();
    TopUp();
    Skip(static_cast<unsigned>(std::min<std::size_t>(position % 32, count)));
  }

  const std::uint8_t* begin;
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint64_t container = 0;  // unread bits from the top down; zeros below them
  unsigned count = 0;           // how many
};

// Walks from `node` one bit at a time until a leaf; false when the coded words end first.
[[nodiscard]] bool WalkToLeaf(const ResolvedTree& tree, std::uint32_t node, CodedBits& bits,
                              std::uint8_t& byte) {
  for (;;) {
    unsigned bit;
    if (!bits.TakeBit(bit)) return false;
    const std::uint16_t child = tree.children[2 * node + bit];
    if (child < kNodeTag) {
      byte = static_cast<std::uint8_t>(child);
      return true;
    }
    node = child - kNodeTag;
  }
}

// Decodes the rest one code at a time from the root.
[[nodiscard]] DecodeStatus WalkRest(const ResolvedTree& tree, CodedBits& bits, std::uint8_t* out,
                                    std::uint8_t* const end) {
  while (out != end) {
    if (!WalkToLeaf(tree, tree.root, bits, *out++)) return DecodeStatus::kTruncated;
  }
  return DecodeStatus::kOk;
}

// ---- Codes of one length: whole bytes at a time ----

// When every code is k bits long for k = 1, 2, 4 or 8, each byte of coded bits holds 8 / k whole
// codes: the table gives the bytes they decode to.
struct WholeByteTable {
  unsigned codeBits;
  std::array<std::uint64_t, 256> bytes;  // the decoded bytes, first in the lowest byte
};

[[nodiscard]] bool CodesOfOneLength(const ResolvedTree& tree) {
  const unsigned length = tree.shortest[tree.root];
  return length == tree.longest[tree.root] && 8 % length == 0;
}

// Records the byte of every code below `node` (reached by `code`, `depth` bits) of a tree whose
// codes all have `length` bits, at most 8: one step for each of its nodes.
void CollectLeaves(const ResolvedTree& tree, std::uint32_t node, std::uint32_t code,
                   unsigned depth, unsigned length, std::array<std::uint8_t, 256>& leaves) {
  for (std::uint32_t side = 0; side < 2; ++side) {
    const std::uint16_t child = tree.children[2 * node + side];
    const std::uint32_t childCode = (code << 1) | side;
    if (depth + 1 == length) {
      leaves[childCode] = static_cast<std::uint8_t>(child);  // a leaf, as every code has `length`
    } else {
      CollectLeaves(tree, child - kNodeTag, childCode, depth + 1, length, leaves);
    }
  }
}

void BuildWholeBytes(const ResolvedTree& tree, WholeByteTable& table) {
  const unsigned k = tree.shortest[tree.root];
  table.codeBits = k;
  std::array<std::uint8_t, 256> leaves;  // the byte of each k-bit code
  CollectLeaves(tree, tree.root, 0, 0, k, leaves);
  if (k == 8) {
    for (std::uint32_t value = 0; value < 256; ++value) table.bytes[value] = leaves[value];
    return;
  }
  // The bytes of each half of a coded byte, then of each whole one.
  const unsigned perHalf = 4 / k;
  std::array<std::uint64_t, 16> halves{};
  for (std::uint32_t half = 0; half < 16; ++half) {
    for (unsigned code = 0; code < perHalf; ++code) {
      const std::uint32_t bits = (half >> (4 - k * (code + 1))) & ((1u << k) - 1);
      halves[half] |= std::uint64_t{leaves[bits]} << (8 * code);
    }
  }
  for (std::uint32_t value = 0; value < 256; ++value) {
    table.bytes[value] = halves[value >> 4] | (halves[value & 0xFu] << (8 * perHalf));
  }
}

// Decodes whole words while 32 codes and an 8-byte store fit before `end`.
void DecodeWholeBytes(const WholeByteTable& table, CodedBits& bits, std::uint8_t*& out,
                      std::uint8_t* const end) {
  const unsigned perByte = 8 / table.codeBits;
  std::uint8_t* at = out;
  const std::uint8_t* next = bits.next;
  while (end - at >= 40 && next != bits.end) {
    const std::uint32_t word = LoadLe32(next);
    next += 4;
    for (int shift = 24; shift >= 0; shift -= 8) {
      std::memcpy(at, &table.bytes[(word >> shift) & 0xFFu], 8);
      at += perByte;
    }
  }
  bits.next = next;
  out = at;
}

// ---- Lookups ----

// The most bits looked up at a time. Only the patterns a stream meets are filled in (a screen
// meets a hundred or so, a busy one several hundred), so the table's size costs little beyond
// clearing it.
constexpr unsigned kMaxLookupBits = 12;

struct LookupEntry {
  std::uint8_t bytes[kMaxLookupBits];  // the codes' bytes
  std::uint8_t count;                  // whole codes in the looked-up bits; 0 for the others
  std::uint8_t bits;                   // bits they take; a long code: the bits that reach `node`;
                                       // 0: not filled in yet, or the start of a run
  std::uint8_t node;                   // a long code: the node its first `bits` bits reach
  std::uint8_t run;                    // the start of a run: the length of the code repeated
};
// The decoder stores a whole entry at the output position, so its bytes land in place.
static_assert(sizeof(LookupEntry) == 16 && offsetof(LookupEntry, bytes) == 0);

// A code of up to kMaxLookupBits bits repeated through 64 bits, as run mode compares them.
struct RepeatShape {
  std::uint64_t ones = 0;  // a one at the bottom of each whole place for the code in 64 bits
  unsigned codes = 0;      // how many whole places
  unsigned span = 0;       // bits they take
  unsigned reciprocal = 0; // (n * reciprocal) >> 10 is n divided by the code's length, n < 64

  // The code repeated from the top down, zeros in the bits after the last whole place.
  [[nodiscard]] constexpr std::uint64_t Repeat(std::uint64_t code) const {
    return (code * ones) << (64 - span);
  }
  [[nodiscard]] constexpr unsigned WholeCodesIn(unsigned bits) const { return (bits * reciprocal) >> 10; }
};

constexpr auto kRepeatShapes = [] {
  std::array<RepeatShape, kMaxLookupBits + 1> shapes{};
  for (unsigned length = 1; length <= kMaxLookupBits; ++length) {
    RepeatShape& shape = shapes[length];
    shape.codes = 64 / length;
    shape.span = shape.codes * length;
    for (unsigned place = 0; place < shape.codes; ++place) {
      shape.ones |= std::uint64_t{1} << (place * length);
    }
    shape.reciprocal = (1024 + length - 1) / length;
  }
  return shapes;
}();

constexpr bool WholeCodesAreExact() {
  for (unsigned length = 1; length <= kMaxLookupBits; ++length) {
    for (unsigned bits = 0; bits < 64; ++bits) {
      if (kRepeatShapes[length].WholeCodesIn(bits) != bits / length) return false;
    }
  }
  return true;
}
static_assert(WholeCodesAreExact());

// What the next `Bits()` bits of the stream decode to: every whole code in them, or, when the
// first code is longer, the inner node that its first bits reach. Entries are filled in when the
// decoder first meets them; filling all of them up front would cost more than decoding a cell.
class LookupTable {
 public:
  LookupTable(const ResolvedTree& tree, unsigned bits) : tree_(tree), bits_(bits) {
    std::memset(entries_.data(), 0, sizeof(LookupEntry) << bits);
  }

  [[nodiscard]] unsigned Bits() const { return bits_; }
  [[nodiscard]] const LookupEntry* Entries() const { return entries_.data(); }

  // The entry of the container's top bits, filled in if need be.
  [[nodiscard]] const LookupEntry& At(std::uint64_t container) {
    const auto pattern = static_cast<std::uint32_t>(container >> (64 - bits_));
    if (!Filled(entries_[pattern])) Fill(pattern);
    return entries_[pattern];
  }

  [[nodiscard]] static bool Filled(const LookupEntry& entry) {
    return entry.bits != 0 || entry.run != 0;
  }

  // Fills in the entry of `pattern` by walking the tree, and with it every pattern that shares
  // the bits that decide it: the walk stops where no code below the node it reached can end
  // within the pattern. At most `Bits()` steps.
  void Fill(std::uint32_t pattern) {
    LookupEntry entry{};
    unsigned left = bits_;   // bits of the pattern not walked yet
    unsigned depth = 0;      // bits of the code under way
    unsigned firstBits = 0;  // bits of the first code
    std::uint32_t node = tree_.root;
    // The first step always, so that a code longer than the lookup takes at least one bit; then
    // on while a code can still end within the pattern. The steps choose without branching:
    // which way each goes is as unpredictable as the pattern.
    do {
      --left;
      ++depth;
      const std::uint16_t child = tree_.children[2 * node + ((pattern >> left) & 1u)];
      const bool leaf = child < kNodeTag;
      entry.bytes[entry.count] = static_cast<std::uint8_t>(child);  // kept only for a leaf
      firstBits = leaf && entry.count == 0 ? depth : firstBits;
      entry.count = static_cast<std::uint8_t>(entry.count + (leaf ? 1 : 0));
      depth = leaf ? 0 : depth;
      node = leaf ? tree_.root : child - kNodeTag;
    } while (tree_.shortest[node] <= left);
    const unsigned used = bits_ - left - depth;
    if (entry.count == 0) {
      entry.bits = static_cast<std::uint8_t>(depth);
      entry.node = static_cast<std::uint8_t>(node);
    } else {
      entry.bits = static_cast<std::uint8_t>(used);
    }
    const unsigned undecided = left;
    const std::uint32_t first = pattern >> undecided << undecided;
    for (std::uint32_t i = 0; i < (1u << undecided); ++i) entries_[first + i] = entry;
    // The pattern that is the first code repeated starts run mode, if it is among these; its
    // entry then holds that code alone, at least twice.
    if (entry.count >= 2) {
      const std::uint32_t code = pattern >> (bits_ - firstBits);
      const auto repeated =
          static_cast<std::uint32_t>(kRepeatShapes[firstBits].Repeat(code) >> (64 - bits_));
      if (repeated >> undecided == pattern >> undecided) {
        LookupEntry& start = entries_[repeated];
        start.count = 0;  // to the lookup loop, an entry that stops it, as one not filled in
        start.bits = 0;
        start.run = static_cast<std::uint8_t>(firstBits);
      }
    }
  }

 private:
  const ResolvedTree& tree_;
  const unsigned bits_;
  std::array<LookupEntry, 1u << kMaxLookupBits> entries_;
};

// What run mode needs before the output's end: one 64-byte store.
constexpr std::ptrdiff_t kRunRoom = 64;

// Decodes whole lookups, as many per top-up of the container as the 32 bits or more it then
// holds allow (three of up to 10 bits, two of 11 or 12), while their entries and a run's stores
// fit before `end` and three words remain (what run mode reads). Returns the entry that stopped
// it, untaken: one not filled in yet, or the start of a run; or taken: a long code, whose first
// bits are gone. Nothing when the guards end the loop.
//
// The container lives in registers here. The bits an entry takes are shifted out by a branch to a
// constant shift rather than by a shift of the loaded count, and the container is topped up by a
// branch too: the processor predicts the branches from the lengths so far and starts the next
// lookups before this entry has arrived, instead of waiting for every entry in turn. On a screen
// that doubles the speed, and even on codes of unpredictable lengths (a busy cell) it beats the
// same loop without branches by a fifth. Kept out of line and aligned, so that the loop's speed
// does not depend on where the code around it happens to fall.
[[nodiscard, gnu::noinline, gnu::aligned(64)]] const LookupEntry* DecodeLookups(
    const LookupTable& table, CodedBits& bits, std::uint8_t*& out, std::uint8_t* const end) {
  constexpr std::ptrdiff_t kRoom = 32 + kRunRoom;  // the lookups of one top-up, then a run
  // 32 / table.Bits(), written so: the compiler then lays the loop out with a branch of its own
  // for the shift of each lookup, which on a busy cell is a tenth faster than one shared by all.
  const int perTopUp = table.Bits() <= 10 ? 3 : 2;
  const unsigned shift = 64 - table.Bits() - 4;  // to the entry's offset, 16 bytes an entry
  const auto* entries = reinterpret_cast<const char*>(table.Entries());
  std::uint64_t container = bits.container;
  unsigned count = bits.count;
  const std::uint8_t* next = bits.next;
  std::uint8_t* at = out;
  const LookupEntry* stopped = nullptr;
  while (end - at >= kRoom && bits.end - next >= 12) {
    const std::uint64_t word = LoadLe32(next);
    const bool low = count <= 32;
    container |= low ? word << (32 - count) : 0;
    next += low ? 4 : 0;
    count += low ? 32 : 0;
    for (int lookup = 0; lookup < perTopUp; ++lookup) {
      const auto& entry = *reinterpret_cast<const LookupEntry*>(
          entries + (static_cast<std::size_t>(container >> shift) & ~std::size_t{15}));
      // clang-format off
      switch (entry.bits) {
        case 0: break;  // not filled in yet, or a run
        case 1: container <<= 1; count -= 1; break;
        case 2: container <<= 2; count -= 2; break;
        case 3: container <<= 3; count -= 3; break;
        case 4: container <<= 4; count -= 4; break;
        case 5: container <<= 5; count -= 5; break;
        case 6: container <<= 6; count -= 6; break;
        case 7: container <<= 7; count -= 7; break;
        case 8: container <<= 8; count -= 8; break;
        case 9: container <<= 9; count -= 9; break;
        case 10: container <<= 10; count -= 10; break;
        case 11: container <<= 11; count -= 11; break;
        case 12: container <<= 12; count -= 12; break;
        default: __builtin_unreachable();  // every entry takes 0 to kMaxLookupBits bits
      }
      // clang-format on
      static_assert(kMaxLookupBits == 12);
      if (entry.count == 0) {
        stopped = &entry;
        break;
      }
      std::memcpy(at, &entry, sizeof entry);
      at += entry.count;
    }
    if (stopped != nullptr) break;
  }
  bits.container = container;
  bits.count = count;
  bits.next = next;
  out = at;
  return stopped;
}

// Run mode: the bits at the container's top are the `codeBits`-bit code of `byte`, repeated.
// Compares the next 64 bits with that code repeated; while the whole codes in them agree, writes
// 64 bytes and moves on by those codes; where the run ends, writes the codes that still agree.
// Needs kRunRoom bytes before `end` and three words from the position on, as the lookup loop
// leaves them; stops when they run short. Returns whether it took any code.
[[nodiscard]] bool DecodeRun(CodedBits& bits, std::uint8_t byte, unsigned codeBits,
                             std::uint8_t*& out, std::uint8_t* const end) {
  const RepeatShape& shape = kRepeatShapes[codeBits];
  const std::uint64_t repeated = shape.Repeat(bits.container >> (64 - codeBits));
  const std::size_t readable = bits.ReadableBefore();
  std::size_t position = bits.Position();
  std::uint8_t* at = out;
  while (end - at >= kRunRoom && position < readable) {
    const std::uint64_t differ = bits.BitsAt(position) ^ repeated;
    std::memset(at, byte, kRunRoom);
    if ((differ >> (64 - shape.span)) == 0) {
      at += shape.codes;
      position += shape.span;
      continue;
    }
    const unsigned agree = shape.WholeCodesIn(static_cast<unsigned>(std::countl_zero(differ)));
    at += agree;
    position += agree * codeBits;
    break;
  }
  bits.Seek(position);
  const bool took = at != out;
  out = at;
  return took;
}

// The last bytes: lookups while the container holds an entry's bits and the output its codes,
// otherwise one code walked bit by bit.
[[nodiscard]] DecodeStatus DecodeTail(const ResolvedTree& tree, LookupTable& table,
                                      CodedBits& bits, std::uint8_t* out,
                                      std::uint8_t* const end) {
  while (out != end) {
    bits.TopUp();
    const LookupEntry& entry = table.At(bits.container);
    if (entry.count != 0 && entry.bits <= bits.count && entry.count <= end - out) {
      std::memcpy(out, entry.bytes, entry.count);
      out += entry.count;
      bits.Skip(entry.bits);
    } else if (!WalkToLeaf(tree, tree.root, bits, *out++)) {
      return DecodeStatus::kTruncated;
    }
  }
  return DecodeStatus::kOk;
}

// Below this output length a table costs more than it saves: nearly every lookup of a short
// stream meets an entry not filled in yet (measured: at 1 KiB a busy stream decodes as fast with
// tables as without, a screen's six times faster). Such a stream is walked bit by bit.
constexpr std::uint32_t kTablesWorthwhile = 1024;

// Bits looked up at a time for `length` output bytes: the most whose table costs at most half a
// byte a byte to clear (a whole screen looks up 12, a cell of one 9), and at least 9.
[[nodiscard]] unsigned LookupBitsFor(std::uint32_t length) {
  return std::clamp(static_cast<unsigned>(std::bit_width(length / 64)), 9u, kMaxLookupBits);
}

[[nodiscard]] DecodeStatus DecodeWithLookups(const ResolvedTree& tree, CodedBits& bits,
                                             std::uint8_t* out, std::uint8_t* const end) {
  LookupTable table(tree, LookupBitsFor(static_cast<std::uint32_t>(end - out)));
  while (const LookupEntry* stopped = DecodeLookups(table, bits, out, end)) {
    if (!LookupTable::Filled(*stopped)) {
      table.Fill(static_cast<std::uint32_t>(stopped - table.Entries()));
    } else if (stopped->run != 0) {
      // The lookup loop leaves run mode room for at least one code; should it not, one code is
      // walked, so that every round makes progress.
      if (!DecodeRun(bits, stopped->bytes[0], stopped->run, out, end) &&
          !WalkToLeaf(tree, tree.root, bits, *out++)) {
        return DecodeStatus::kTruncated;
      }
    } else if (!WalkToLeaf(tree, stopped->node, bits, *out++)) {
      // A code longer than the lookup: on from the node its first bits reached.
      return DecodeStatus::kTruncated;
    }
  }
  return DecodeTail(tree, table, bits, out, end);
}

}  // namespace

std::optional<std::uint32_t> StreamOutputLength(std::span<const std::uint8_t> stream) {
  if (stream.size() < 4) return std::nullopt;
  return LoadLe32(stream.data());
}

DecodeResult HuffmanDecode(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output) {
  if (stream.size() < kHuffmanHeaderBytes) return {DecodeStatus::kTruncated, 0};
  const std::uint32_t length = LoadLe32(stream.data());
  const std::uint32_t entries = LoadLe16(stream.data() + 4);
  if (length == 0) return {DecodeStatus::kEmptyStream, 0};
  if (entries == 0 || entries % 3 != 0 || entries > kMaxHuffmanTableEntries) {
    return {DecodeStatus::kBadTable, 0};
  }
  const std::size_t tableEnd = kHuffmanHeaderBytes + 2u * entries;
  if (stream.size() < tableEnd) return {DecodeStatus::kTruncated, 0};
  if (length > output.size()) return {DecodeStatus::kOutputTooSmall, 0};

  ResolvedTree tree;
  const DecodeStatus resolved = ResolveTree(stream.data() + kHuffmanHeaderBytes, entries / 3, tree);
  if (resolved != DecodeStatus::kOk) return {resolved, 0};

  CodedBits bits(stream.subspan(tableEnd));
  std::uint8_t* out = output.data();
  std::uint8_t* const end = out + length;
  DecodeStatus status;
  if (length < kTablesWorthwhile) {
    status = WalkRest(tree, bits, out, end);
  } else if (CodesOfOneLength(tree)) {
    WholeByteTable table;
    BuildWholeBytes(tree, table);
    DecodeWholeBytes(table, bits, out, end);
    status = WalkRest(tree, bits, out, end);
  } else {
    status = DecodeWithLookups(tree, bits, out, end);
  }
  if (status != DecodeStatus::kOk) return {status, 0};
  return {DecodeStatus::kOk, length};
}

}  // namespace harnvik
