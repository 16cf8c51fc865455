/*
 * Builds datafile images byte by byte for tests. Build walks every block number and lets
 * BuildBlock fill each block from a Spec: zeros past `formatted`, pseudo-random filler under a
 * fixed file header for block 0, and a cache header (plus the datafile header from WriteHeader for
 * block 1) for the rest. Every multi-byte field goes through the Load/Store helpers with the
 * Spec's Order, so one spec yields a little- or big-endian file. Inside a block the order of steps
 * matters: header fields first, then SetTail, which reads the cache header, then SetCheckValue,
 * which covers every byte including the tail. BuildNamed runs the same path with a custom
 * HeaderSpec.
 */
#include "DatafileBuilder.h"

#include <algorithm>
#include <cstring>

namespace datafile {

// Assembles the value most significant byte first: with big order byte i lands at shift 8*(3-i),
// with little order byte 3-i does. For example, bytes 01 02 03 04 read as 0x01020304 big and as
// 0x04030201 little.
std::uint32_t Load32(const std::uint8_t* p, Order order) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{p[order == Order::big ? i : 3 - i]} << (8 * (3 - i));
    return v;
}

std::uint32_t Load16(const std::uint8_t* p, Order order) {
    return order == Order::big ? std::uint32_t{p[0]} << 8 | p[1] : std::uint32_t{p[1]} << 8 | p[0];
}

// The inverse of Load32: byte value >> 8*i goes to position 3-i for big order and to position i
// for little order, so Load32 after Store32 returns the stored value.
void Store32(std::uint8_t* p, std::uint32_t value, Order order) {
    for (int i = 0; i < 4; ++i)
        p[order == Order::big ? 3 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Store16(std::uint8_t* p, std::uint32_t value, Order order) {
    p[order == Order::big ? 1 : 0] = static_cast<std::uint8_t>(value);
    p[order == Order::big ? 0 : 1] = static_cast<std::uint8_t>(value >> 8);
}

// In an ordinary tablespace the relative file number fills the bits above the low 22, which hold
// the block number: relative file 7 and block 5 give 0x01C00005. In a bigfile tablespace the block
// number alone is the address.
std::uint32_t AddressOf(const Spec& spec, std::uint32_t n) {
    return spec.bigfile ? n : spec.relativeFile << 22 | n;
}

// The wrap is 2 and the base is 0x00E9FF00 + 0x11*n, so block 3 gets the base 0x00E9FF33 and every
// later block gets a larger SCN.
std::uint64_t ScnOf(std::uint32_t n) {
    return std::uint64_t{2} << 32 | (0x00E9FF00u + 0x11u * n);
}

// The tail packs the low 16 bits of the SCN base (bytes 8-11) into its top half, then byte 0
// (block type), then byte 14. Base 0x00E9FF33 with type 0x06 and 1 at byte 14 gives 0xFF330601.
void SetTail(std::uint8_t* block, std::uint32_t size, Order order) {
    const std::uint32_t base = Load32(block + 8, order);
    Store32(block + size - 4, (base & 0xFFFF) << 16 | std::uint32_t{block[0]} << 8 | block[14],
            order);
}

// The field at offset 16 is zeroed first so that the old value drops out of the XOR. Storing the
// XOR of all 16-bit words then makes the XOR of the whole block 0. This must run after every other
// byte, the tail included, is final.
void SetCheckValue(std::uint8_t* block, std::uint32_t size, Order order) {
    Store16(block + 16, 0, order);
    std::uint32_t x = 0;
    for (std::uint32_t i = 0; i < size; i += 2)
        x ^= Load16(block + i, order);
    Store16(block + 16, x, order);
}

// Counts every month as 31 days, so 1988-01-02 00:00:01 gives ((0*12+0)*31+1)*86400 + 1 = 86401.
std::uint32_t OracleTime(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                         std::uint32_t hour, std::uint32_t minute, std::uint32_t second) {
    return (((((year - 1988) * 12 + (month - 1)) * 31 + (day - 1)) * 24 + hour) * 60 + minute) *
               60 +
           second;
}

// fileSize is blocks - 1 because the header counts the blocks after block 0. A bigfile header
// carries 1024 as its relative file number.
HeaderSpec HeaderFor(const Spec& spec) {
    HeaderSpec h;
    h.fileSize = spec.blocks - 1;
    h.blockSize = spec.blockSize;
    h.fileNumber = spec.fileNumber;
    h.relativeFile = spec.bigfile ? 1024 : spec.relativeFile;
    h.creationTime = OracleTime(2013, 5, 17, 9, 30, 0);
    h.resetlogsTime = OracleTime(2013, 5, 17, 9, 25, 12);
    h.checkpointTime = OracleTime(2024, 11, 30, 23, 59, 58);
    return h;
}

namespace {

// Lays out an SCN as the 32-bit base, then the 16-bit wrap (bits above 48 are dropped), then the 2
// filler bytes, 8 bytes in all.
void StoreScn(std::uint8_t* p, std::uint64_t scn, std::uint16_t filler, Order order) {
    Store32(p, static_cast<std::uint32_t>(scn), order);
    Store16(p + 4, static_cast<std::uint32_t>(scn >> 32), order);
    Store16(p + 6, filler, order);
}

// The whole field is cleared before the copy, so a short name is padded with NULs and a name of
// `field` bytes or more is cut with no terminator.
void StoreText(std::uint8_t* p, const std::string& text, std::size_t field) {
    std::memset(p, 0, field);
    std::memcpy(p, text.data(), std::min(field, text.size()));
}

} // namespace

// Offsets count from the start of block 1 and begin at 24, so the cache header at bytes 0-19 stays
// untouched. Bytes between the listed fields keep whatever BuildBlock left there.
void WriteHeader(const HeaderSpec& h, std::uint8_t* b, Order order) {
    Store32(b + 24, h.compatibility, order);
    Store32(b + 28, h.dbid, order);
    StoreText(b + 32, h.databaseName, 8);
    Store32(b + 40, h.controlSequence, order);
    Store32(b + 44, h.fileSize, order);
    Store32(b + 48, h.blockSize, order);
    Store16(b + 52, h.fileNumber, order);
    Store16(b + 54, h.fileType, order);
    StoreScn(b + 100, h.creationScn, h.scnFiller, order);
    Store32(b + 108, h.creationTime, order);
    Store32(b + 112, h.resetlogsTime, order);
    StoreScn(b + 116, h.resetlogsScn, h.scnFiller, order);
    Store16(b + 138, h.status, order);
    Store32(b + 140, h.checkpointCount, order);
    Store32(b + 332, h.tablespaceNumber, order);
    Store16(b + 336, h.tablespaceNameLength, order);
    StoreText(b + 338, h.tablespaceName, 30);
    Store32(b + 368, h.relativeFile, order);
    StoreScn(b + 484, h.checkpointScn, h.scnFiller, order);
    Store32(b + 492, h.checkpointTime, order);
    Store32(b + 500, h.logSequence, order);
}

void BuildBlock(const Spec& spec, std::uint32_t n, std::uint8_t* b) {
    const std::uint32_t size = spec.blockSize;
    // An unformatted block is all zeros: it has no cache header, tail or check value.
    if (n >= spec.formatted) {
        std::memset(b, 0, size);
        return;
    }
    // Seeding from n makes each block's filler differ from the others while staying the same from
    // run to run. The linear congruential step keeps only its top byte for each output byte.
    std::uint32_t state = 0x9E3779B9u ^ (n * 0x85EBCA6Bu);
    for (std::uint32_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(state >> 24);
    }
    // Block 0 takes type 0, the block size at 20, the count of blocks after it at 24 and the magic
    // at 28. It returns before the tail and check value are set, so neither is written for block
    // 0.
    if (n == 0) {
        b[0] = 0;
        b[1] = 0xA2;
        Store32(b + 20, size, spec.order);
        Store32(b + 24, spec.blocks - 1, spec.order);
        Store32(b + 28, 0x7A7B7C7D, spec.order);
        return;
    }
    // Type 0x0B marks block 1 as the datafile header block; every later formatted block gets 0x06.
    b[0] = n == 1 ? 0x0B : 0x06;
    b[1] = 0xA2;
    b[2] = b[3] = 0;
    Store32(b + 4, AddressOf(spec, n), spec.order);
    const std::uint64_t scn = ScnOf(n);
    Store32(b + 8, static_cast<std::uint32_t>(scn), spec.order);
    Store16(b + 12, static_cast<std::uint32_t>(scn >> 32), spec.order);
    b[14] = 1;
    // Flag 0x04 means the block keeps a check value; it is set for block 1 and even blocks, and
    // cleared for the other odd blocks.
    b[15] = n % 2 == 0 || n == 1 ? 0x04 : 0x00;
    b[18] = b[19] = 0;
    // The header goes in before the tail and check value so that both are computed over it.
    if (n == 1)
        WriteHeader(spec.header ? *spec.header : HeaderFor(spec), b, spec.order);
    SetTail(b, size, spec.order);
    // A block without the flag gets 0 in its check-value field rather than random filler.
    if (b[15] & 0x04)
        SetCheckValue(b, size, spec.order);
    else
        Store16(b + 16, 0, spec.order);
}

std::vector<std::uint8_t> Build(const Spec& spec) {
    // The size is computed in size_t because blockSize * blocks can pass 32 bits: 8192 * 4194303
    // is about 34 billion.
    std::vector<std::uint8_t> bytes(std::size_t{spec.blockSize} * spec.blocks);
    for (std::uint32_t n = 0; n < spec.blocks; ++n)
        BuildBlock(spec, n, bytes.data() + std::size_t{spec.blockSize} * n);
    return bytes;
}

// The header comes from HeaderFor on the same shape, so its sizes agree with the four formatted
// blocks. The name length follows the name given, even if the name is longer than the 30 bytes
// StoreText keeps.
std::vector<std::uint8_t> BuildNamed(const std::string& database, const std::string& tablespace,
                                     std::uint32_t blockSize, std::uint32_t fileType) {
    Spec shape;
    shape.blockSize = blockSize;
    shape.blocks = 4;
    shape.formatted = 4;
    HeaderSpec header = HeaderFor(shape);
    header.databaseName = database;
    header.tablespaceName = tablespace;
    header.tablespaceNameLength = static_cast<std::uint32_t>(tablespace.size());
    header.fileType = fileType;
    shape.header = header;
    return Build(shape);
}

} // namespace datafile
