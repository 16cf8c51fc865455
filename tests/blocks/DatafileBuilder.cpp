#include "DatafileBuilder.h"

#include <cstring>

namespace datafile {

std::uint32_t Load32(const std::uint8_t* p, Order order) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{p[order == Order::big ? i : 3 - i]} << (8 * (3 - i));
    return v;
}

std::uint32_t Load16(const std::uint8_t* p, Order order) {
    return order == Order::big ? std::uint32_t{p[0]} << 8 | p[1] : std::uint32_t{p[1]} << 8 | p[0];
}

void Store32(std::uint8_t* p, std::uint32_t value, Order order) {
    for (int i = 0; i < 4; ++i)
        p[order == Order::big ? 3 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Store16(std::uint8_t* p, std::uint32_t value, Order order) {
    p[order == Order::big ? 1 : 0] = static_cast<std::uint8_t>(value);
    p[order == Order::big ? 0 : 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t AddressOf(const Spec& spec, std::uint32_t n) {
    return spec.bigfile ? n : spec.relativeFile << 22 | n;
}

std::uint64_t ScnOf(std::uint32_t n) {
    return std::uint64_t{2} << 32 | (0x00E9FF00u + 0x11u * n);
}

void SetTail(std::uint8_t* block, std::uint32_t size, Order order) {
    const std::uint32_t base = Load32(block + 8, order);
    Store32(block + size - 4, (base & 0xFFFF) << 16 | std::uint32_t{block[0]} << 8 | block[14],
            order);
}

void SetCheckValue(std::uint8_t* block, std::uint32_t size, Order order) {
    Store16(block + 16, 0, order);
    std::uint32_t x = 0;
    for (std::uint32_t i = 0; i < size; i += 2)
        x ^= Load16(block + i, order);
    Store16(block + 16, x, order);
}

void BuildBlock(const Spec& spec, std::uint32_t n, std::uint8_t* b) {
    const std::uint32_t size = spec.blockSize;
    if (n >= spec.formatted) {
        std::memset(b, 0, size);
        return;
    }
    std::uint32_t state = 0x9E3779B9u ^ (n * 0x85EBCA6Bu);
    for (std::uint32_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(state >> 24);
    }
    if (n == 0) {
        b[0] = 0;
        b[1] = 0xA2;
        Store32(b + 20, size, spec.order);
        Store32(b + 24, spec.blocks - 1, spec.order);
        Store32(b + 28, 0x7A7B7C7D, spec.order);
        return;
    }
    b[0] = n == 1 ? 0x0B : 0x06;
    b[1] = 0xA2;
    b[2] = b[3] = 0;
    Store32(b + 4, AddressOf(spec, n), spec.order);
    const std::uint64_t scn = ScnOf(n);
    Store32(b + 8, static_cast<std::uint32_t>(scn), spec.order);
    Store16(b + 12, static_cast<std::uint32_t>(scn >> 32), spec.order);
    b[14] = 1;
    b[15] = n % 2 == 0 || n == 1 ? 0x04 : 0x00;
    b[18] = b[19] = 0;
    if (n == 1)
        Store16(b + 52, spec.fileNumber, spec.order);
    SetTail(b, size, spec.order);
    if (b[15] & 0x04)
        SetCheckValue(b, size, spec.order);
    else
        Store16(b + 16, 0, spec.order);
}

std::vector<std::uint8_t> Build(const Spec& spec) {
    std::vector<std::uint8_t> bytes(std::size_t{spec.blockSize} * spec.blocks);
    for (std::uint32_t n = 0; n < spec.blocks; ++n)
        BuildBlock(spec, n, bytes.data() + std::size_t{spec.blockSize} * n);
    return bytes;
}

} // namespace datafile
