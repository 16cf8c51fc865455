// Datafiles built in tests from the published block rules, independently of
// the engine's code: a file header block, a datafile header block, data
// blocks with cache headers, tails and check values, and empty blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace datafile {

enum class Order { little, big };

struct Spec {
    std::uint32_t blockSize = 8192;
    Order order = Order::little;
    bool bigfile = false;
    std::uint32_t relativeFile = 7; // top 10 bits of an ordinary tablespace's addresses
    std::uint32_t fileNumber = 9;   // the absolute file number in block 1
    std::uint32_t blocks = 48;      // blocks in the file, block 0 included
    std::uint32_t formatted = 40;   // blocks 0 to formatted - 1 hold data, the rest are zeros
};

// Bytes of a datafile of the given shape. Data blocks of even number keep a
// check value (flag 0x04); odd ones do not. The SCN grows with the block number.
std::vector<std::uint8_t> Build(const Spec& shape);
// Block `n` of the file Build makes, into the block-size bytes at `block`.
void BuildBlock(const Spec& shape, std::uint32_t n, std::uint8_t* block);

// The address block `n` must carry.
std::uint32_t AddressOf(const Spec& spec, std::uint32_t n);
// The SCN (wrap << 32 | base) that Build gives block `n`.
std::uint64_t ScnOf(std::uint32_t n);

std::uint32_t Load32(const std::uint8_t* p, Order order);
std::uint32_t Load16(const std::uint8_t* p, Order order);
void Store32(std::uint8_t* p, std::uint32_t value, Order order);
void Store16(std::uint8_t* p, std::uint32_t value, Order order);

// Rewrites the tail of `block` from its cache header.
void SetTail(std::uint8_t* block, std::uint32_t size, Order order);
// Rewrites the check value of `block` so that the XOR of its words is 0.
void SetCheckValue(std::uint8_t* block, std::uint32_t size, Order order);

} // namespace datafile
