// The table-driven Huffman decoder against the bit-at-a-time reference: the same status for every
// stream, valid or damaged, the same bytes for every stream both accept, and nothing written past
// the output length. Tables come from the screen server's encoder and from a generator that makes
// what the encoder never does: shared subtrees, repeated identifiers, codes far longer than one
// lookup, and the leaf entry 256. Streams are long enough for each table size and for runs of every
// short code length, and trees whose codes all have one length take the whole-byte path.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"
#include "ReferenceHuffmanDecoder.h"

namespace harnvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Codes, most significant bit first, in little-endian 32-bit words; the last word filled with 0.
class BitWriter {
 public:
  void Put(std::uint64_t code, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) PutBit(static_cast<unsigned>(code >> i) & 1u);
  }
  void PutBit(unsigned bit) {
    word_ = (word_ << 1) | bit;
    if (++pending_ == 32) Flush();
  }
  Bytes Finish() {
    if (pending_ > 0) {
      word_ <<= 32 - pending_;
      Flush();
    }
    return std::move(words_);
  }

 private:
  void Flush() {
    words_.insert(words_.end(), {std::uint8_t(word_), std::uint8_t(word_ >> 8),
                                 std::uint8_t(word_ >> 16), std::uint8_t(word_ >> 24)});
    word_ = 0;
    pending_ = 0;
  }
  std::uint32_t word_ = 0;
  unsigned pending_ = 0;
  Bytes words_;
};

Bytes Stream(std::uint32_t length, const std::vector<std::uint16_t>& table, const Bytes& words) {
  Bytes s{std::uint8_t(length),       std::uint8_t(length >> 8),  std::uint8_t(length >> 16),
          std::uint8_t(length >> 24), std::uint8_t(table.size()), std::uint8_t(table.size() >> 8)};
  for (std::uint16_t e : table) s.insert(s.end(), {std::uint8_t(e), std::uint8_t(e >> 8)});
  s.insert(s.end(), words.begin(), words.end());
  return s;
}

struct Outcome {
  DecodeStatus status;
  Bytes bytes;  // only when accepted
};

// Decodes with both decoders into buffers of `outputSize`, expects the same outcome and the bytes
// past the output length untouched, returns the outcome.
Outcome DecodeWithBoth(std::span<const std::uint8_t> stream, std::size_t outputSize) {
  constexpr std::uint8_t kUntouched = 0xEE;
  Bytes fast(outputSize, kUntouched);
  Bytes reference(outputSize, kUntouched);
  const DecodeResult f = HuffmanDecode(stream, fast);
  const DecodeResult r = ReferenceHuffmanDecode(stream, reference);
  EXPECT_EQ(f.status, r.status) << DecodeStatusText(f.status) << " / "
                                << DecodeStatusText(r.status);
  const std::size_t length = StreamOutputLength(stream).value_or(0);
  for (std::size_t i = length; i < outputSize; ++i) {
    if (fast[i] != kUntouched) {
      ADD_FAILURE() << "byte " << i << " written past the output length " << length;
      break;
    }
  }
  if (!r.Ok() || !f.Ok()) return {r.status, {}};
  EXPECT_EQ(f.length, r.length);
  fast.resize(f.length);
  reference.resize(r.length);
  EXPECT_EQ(fast, reference);
  return {r.status, reference};
}

// A table as a server that is not ours might send it: every child a leaf (0..256, with 256
// common) or an earlier triple's identifier; identifiers repeat now and then, so a child names
// the nearest earlier triple of that identifier. `leafBias` sets how bushy the tree is.
std::vector<std::uint16_t> RandomTable(std::mt19937& random, std::uint32_t nodes, double leafBias) {
  std::vector<std::uint16_t> table;
  std::bernoulli_distribution leaf(leafBias);
  std::bernoulli_distribution leaf256(0.1);
  std::bernoulli_distribution repeatId(0.1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::uint32_t node = 0; node < nodes; ++node) {
    std::uint16_t id = static_cast<std::uint16_t>(257 + node);
    if (node > 0 && repeatId(random)) {
      id = table[3 * std::uniform_int_distribution<std::uint32_t>(0, node - 1)(random)];
    }
    table.push_back(id);
    for (int side = 0; side < 2; ++side) {
      if (node == 0 || leaf(random)) {
        table.push_back(leaf256(random) ? 256 : static_cast<std::uint16_t>(byte(random)));
      } else {
        // Mostly the triple just before, which makes long chains and so long codes.
        std::geometric_distribution<std::uint32_t> back(0.5);
        const std::uint32_t earlier = node - 1 - std::min(back(random), node - 1);
        table.push_back(table[3 * earlier]);
      }
    }
  }
  return table;
}

Bytes RandomWords(std::mt19937& random, std::size_t count) {
  Bytes words(4 * count);
  for (auto& b : words) b = static_cast<std::uint8_t>(random());
  return words;
}

TEST(HuffmanEquivalence, RandomTablesWithRandomCodedBits) {
  std::mt19937 random(1601);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t nodes = std::uniform_int_distribution<std::uint32_t>(1, 255)(random);
    const double leafBias = std::uniform_real_distribution<double>(0.05, 0.9)(random);
    const auto table = RandomTable(random, nodes, leafBias);
    const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(1, 3000)(random);
    // Enough bits for most lengths, too few for some.
    const std::size_t words = std::uniform_int_distribution<std::size_t>(0, length / 2 + 8)(random);
    const Bytes stream = Stream(length, table, RandomWords(random, words));
    SCOPED_TRACE(testing::Message() << "round " << round);
    if (DecodeWithBoth(stream, length).status == DecodeStatus::kOk) ++accepted;
    if (HasFailure()) return;
  }
  // Both kinds of ending are covered.
  EXPECT_GT(accepted, 300);
  EXPECT_LT(accepted, 2700);
}

Bytes Damage(std::mt19937& random, Bytes stream) {
  std::uniform_int_distribution<std::size_t> at(0, stream.size() - 1);
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:  // bits flipped anywhere: header, table or coded words
      for (int n = std::uniform_int_distribution<int>(1, 4)(random); n > 0; --n) {
        stream[at(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      break;
    case 1:  // cut short
      stream.resize(at(random));
      break;
    case 2:  // a longer output length than the codes cover
      stream[1] = static_cast<std::uint8_t>(stream[1] + 1 + random() % 4);
      break;
    case 3:  // a shorter one: the codes go on past it
      if (stream[0] > 1) stream[0] = static_cast<std::uint8_t>(stream[0] / 2);
      break;
    case 4:  // table entries overwritten with a leaf, 256, or a node nobody has
      for (int n = 0; n < 3 && stream.size() > 8; ++n) {
        const std::size_t entry = 6 + 2 * (random() % ((stream.size() - 6) / 2));
        const std::uint16_t value = std::array<std::uint16_t, 3>{
            std::uint16_t(random() % 256), 256, std::uint16_t(257 + random() % 600)}[random() % 3];
        stream[entry] = std::uint8_t(value);
        stream[entry + 1] = std::uint8_t(value >> 8);
      }
      break;
    default:  // random bytes over the coded words
      for (std::size_t i = std::min(stream.size(), at(random)); i < stream.size(); ++i) {
        stream[i] = static_cast<std::uint8_t>(random());
      }
  }
  return stream;
}

TEST(HuffmanEquivalence, ServerStreamsAndDamagedCopies) {
  std::mt19937 random(77);
  std::geometric_distribution<int> skewed(0.4);
  std::uniform_int_distribution<int> runLength(1, 400);
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 20000)(random);
    Bytes data(size);
    const int kind = round % 3;
    for (std::size_t i = 0; i < size;) {
      const auto value = static_cast<std::uint8_t>(kind == 0 ? random() : skewed(random));
      for (int n = kind == 2 ? runLength(random) : 1; n > 0 && i < size; --n) data[i++] = value;
    }
    const Bytes stream = screenserver::HuffmanEncode(data);
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << size);
    const Outcome clean = DecodeWithBoth(stream, size);
    ASSERT_EQ(clean.status, DecodeStatus::kOk) << DecodeStatusText(clean.status);
    ASSERT_EQ(clean.bytes, data);
    for (int copy = 0; copy < 8; ++copy) {
      const Bytes damaged = Damage(random, stream);
      (void)DecodeWithBoth(damaged, size + random() % 64);
      if (HasFailure()) return;
    }
    // An output buffer one byte short of the length.
    EXPECT_EQ(DecodeWithBoth(stream, size - 1).status, DecodeStatus::kOutputTooSmall);
  }
}

// A chain of `depth` internal nodes: at depth d (0 the root) a 0 bit gives a leaf and a 1 bit goes
// on down; the deepest node's 1 bit gives a last leaf. Entry 256 is the leaf at `zeroDepth`, and
// no other leaf yields byte 0, so every 0 in the output came from it.
struct Chain {
  std::vector<std::uint16_t> table;
  std::vector<std::uint16_t> leaves;  // leaves[d] has the code of d ones and a zero; the last
                                      // one has `depth` ones
};

Chain MakeChain(unsigned depth, unsigned zeroDepth) {
  Chain chain;
  for (unsigned d = 0; d <= depth; ++d) {
    chain.leaves.push_back(d == zeroDepth ? 256 : static_cast<std::uint16_t>(1 + d % 255));
  }
  // Deepest node first, the root last.
  for (unsigned d = depth; d-- > 0;) {
    const auto id = static_cast<std::uint16_t>(257 + (depth - 1 - d));
    const std::uint16_t one =
        d + 1 == depth ? chain.leaves[depth] : static_cast<std::uint16_t>(id - 1);
    chain.table.insert(chain.table.end(), {id, chain.leaves[d], one});
  }
  return chain;
}

TEST(HuffmanEquivalence, EntryOf256YieldsZeroAtEveryCodeLength) {
  std::mt19937 random(256);
  // Code lengths on both sides of one lookup's bits, and far beyond.
  for (unsigned depth : {1u, 2u, 5u, 10u, 11u, 12u, 13u, 24u, 40u}) {
    for (unsigned zeroDepth = 0; zeroDepth <= depth; ++zeroDepth) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " entry 256 at " << zeroDepth);
      const Chain chain = MakeChain(depth, zeroDepth);
      // Short streams are walked bit by bit; long ones go through the lookup tables.
      for (const std::uint32_t length :
           {std::uniform_int_distribution<std::uint32_t>(1, 200)(random),
            std::uniform_int_distribution<std::uint32_t>(2000, 3000)(random)}) {
        BitWriter bits;
        Bytes expected;
        for (std::uint32_t i = 0; i < length; ++i) {
          // Every third code is entry 256's, the rest any leaf.
          const unsigned d = i % 3 == 0 ? zeroDepth : random() % (depth + 1);
          for (unsigned one = 0; one < d; ++one) bits.PutBit(1);
          if (d < depth) bits.PutBit(0);
          expected.push_back(static_cast<std::uint8_t>(chain.leaves[d] & 0xFF));
        }
        const Outcome outcome = DecodeWithBoth(Stream(length, chain.table, bits.Finish()), length);
        ASSERT_EQ(outcome.status, DecodeStatus::kOk) << DecodeStatusText(outcome.status);
        ASSERT_EQ(outcome.bytes, expected);
      }
    }
  }
}

// Streams of the sizes each table is chosen for (up to a whole screen), from the server's encoder:
// runs of a few colours, as screens have, and random bytes. Decoded into buffers with room to
// spare, and damaged.
TEST(HuffmanEquivalence, LongServerStreamsAndDamagedCopies) {
  std::mt19937 random(4096);
  std::geometric_distribution<int> skewed(0.3);
  for (const std::size_t size : {1024u, 1025u, 40000u, 70000u, 140000u, 300000u, 786432u}) {
    for (int kind = 0; kind < 2; ++kind) {
      Bytes data(size);
      std::uniform_int_distribution<int> runLength(1, kind == 0 ? 3000 : 4);
      for (std::size_t i = 0; i < size;) {
        const auto value = static_cast<std::uint8_t>(kind == 0 ? skewed(random) : random());
        for (int n = runLength(random); n > 0 && i < size; --n) data[i++] = value;
      }
      const Bytes stream = screenserver::HuffmanEncode(data);
      SCOPED_TRACE(testing::Message() << "size " << size << " kind " << kind);
      const Outcome clean = DecodeWithBoth(stream, size + 100);
      ASSERT_EQ(clean.status, DecodeStatus::kOk) << DecodeStatusText(clean.status);
      ASSERT_EQ(clean.bytes, data);
      for (int copy = 0; copy < 6; ++copy) {
        (void)DecodeWithBoth(Damage(random, stream), size + random() % 64);
        if (HasFailure()) return;
      }
    }
  }
}

// A complete tree of `depth` levels: every code has `depth` bits. Leaf bytes are random, some
// repeated, some spelled 256.
std::vector<std::uint16_t> CompleteTable(std::mt19937& random, unsigned depth) {
  std::vector<std::uint16_t> table;
  std::vector<std::uint16_t> level;  // identifiers of the level below, or leaf entries
  for (unsigned i = 0; i < (1u << depth); ++i) {
    level.push_back(random() % 8 == 0 ? 256 : static_cast<std::uint16_t>(random() % 256));
  }
  std::uint16_t id = 300;
  while (level.size() > 1) {
    std::vector<std::uint16_t> above;
    for (std::size_t i = 0; i < level.size(); i += 2) {
      table.insert(table.end(), {id, level[i], level[i + 1]});
      above.push_back(id++);
    }
    level = std::move(above);
  }
  return table;
}

// Codes of one length decode a byte of coded bits at a time when the length divides 8, and by
// lookups otherwise; both end where the output length or the coded words end.
TEST(HuffmanEquivalence, CodesOfOneLength) {
  std::mt19937 random(8);
  for (unsigned depth = 1; depth <= 8; ++depth) {
    for (int round = 0; round < 12; ++round) {
      const auto table = CompleteTable(random, depth);
      const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(1000, 9000)(random);
      // Mostly enough words, sometimes a few short, sometimes just enough.
      const std::size_t needed = (std::size_t{length} * depth + 31) / 32;
      const std::size_t words =
          round % 3 == 0 ? needed - std::min<std::size_t>(needed, random() % 4) : needed + round % 2;
      SCOPED_TRACE(testing::Message() << "depth " << depth << " round " << round);
      const Outcome outcome =
          DecodeWithBoth(Stream(length, table, RandomWords(random, words)), length + 50);
      if (round % 3 != 0) {
        EXPECT_EQ(outcome.status, DecodeStatus::kOk);
      }
      if (HasFailure()) return;
    }
  }
  // The encoder's tree for a single distinct byte: one node whose children are both that byte.
  const Bytes blank(5000, 0x42);
  const Outcome outcome = DecodeWithBoth(screenserver::HuffmanEncode(blank), blank.size());
  EXPECT_EQ(outcome.bytes, blank);
}

// Runs of one code, for codes of every length from 1 bit up: run mode compares 64 bits at a time
// and must stop exactly where the run, the output length or the coded words end.
TEST(HuffmanEquivalence, RunsOfEveryCodeLength) {
  std::mt19937 random(64);
  for (const unsigned depth : {3u, 7u, 14u}) {
    const Chain chain = MakeChain(depth, depth / 2);
    for (const std::uint32_t length : {1500u, 30000u, 200000u}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " length " << length);
      BitWriter bits;
      Bytes expected;
      std::uniform_int_distribution<unsigned> leaf(0, depth);
      std::geometric_distribution<std::uint32_t> runLength(0.01);
      while (expected.size() < length) {
        // The last run is long and of a short code, so that the cuts below fall within it.
        const bool last = expected.size() + 3000 >= length;
        const unsigned d = last ? std::min(depth - 1, 2u) : leaf(random);
        for (std::uint32_t n = last ? 3000 : 1 + runLength(random);
             n > 0 && expected.size() < length; --n) {
          for (unsigned one = 0; one < d; ++one) bits.PutBit(1);
          if (d < depth) bits.PutBit(0);
          expected.push_back(static_cast<std::uint8_t>(chain.leaves[d] & 0xFF));
        }
      }
      const Bytes stream = Stream(length, chain.table, bits.Finish());
      const Outcome outcome = DecodeWithBoth(stream, length + 64);
      ASSERT_EQ(outcome.status, DecodeStatus::kOk) << DecodeStatusText(outcome.status);
      ASSERT_EQ(outcome.bytes, expected);
      // Cut short by whole words within the last run (a copy, so that a sanitizer sees a read
      // past its end), and with an output length that ends within a run.
      for (int cut = 1; cut <= 8; ++cut) {
        const Bytes shorter(stream.begin(), stream.end() - 4 * cut);
        EXPECT_EQ(DecodeWithBoth(shorter, length).status, DecodeStatus::kTruncated);
        Bytes earlier = stream;
        const std::uint32_t within = length - cut * 37;
        std::memcpy(earlier.data(), &within, 4);
        EXPECT_EQ(DecodeWithBoth(earlier, length).bytes,
                  Bytes(expected.begin(), expected.begin() + within));
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace harnvik
