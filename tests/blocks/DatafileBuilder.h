// Datafiles built in tests from the published block rules, independently of
// the engine's code: a file header block, a datafile header block, data
// blocks with cache headers, tails and check values, and empty blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datafile {

enum class Order { little, big };

// The fields of the datafile header block (block 1), written at their
// offsets in the file's byte order. Names are written as given, cut to
// their field and padded with NULs.
struct HeaderSpec {
    std::uint32_t compatibility = 0x0B200400; // 11.2.0.4
    std::uint32_t dbid = 1234567;
    std::string databaseName = "PROD";
    std::uint32_t controlSequence = 4321;
    std::uint32_t fileSize = 0;  // blocks after block 0
    std::uint32_t blockSize = 0; // the block size the header claims
    std::uint32_t fileNumber = 0;
    std::uint32_t fileType = 3;
    std::uint64_t creationScn = 0x0001'0001E240; // wrap << 32 | base
    std::uint32_t creationTime = 0;
    std::uint32_t resetlogsTime = 0;
    std::uint64_t resetlogsScn = 0x0001'0001E000;
    std::uint32_t status = 0;
    std::uint32_t checkpointCount = 77;
    std::uint32_t tablespaceNumber = 4;
    std::string tablespaceName = "USERS";
    std::uint32_t tablespaceNameLength = 5; // written as given, whatever the name
    std::uint32_t relativeFile = 0;
    std::uint64_t checkpointScn = 0x0002'00E9FF00;
    std::uint32_t checkpointTime = 0;
    std::uint32_t logSequence = 96;
    // The 2 bytes after each SCN's wrap, which are not part of it.
    std::uint16_t scnFiller = 0x8000;
};

// An Oracle time: seconds from 1988-01-01 00:00:00, every month 31 days.
std::uint32_t OracleTime(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                         std::uint32_t hour, std::uint32_t minute, std::uint32_t second);

struct Spec;
// A header that agrees with the file's shape: its block size, its size in
// blocks, its file numbers (1024 as the relative one of a bigfile
// tablespace), times in 2013 and 2024.
HeaderSpec HeaderFor(const Spec& shape);

struct Spec {
    std::uint32_t blockSize = 8192;
    Order order = Order::little;
    bool bigfile = false;
    std::uint32_t relativeFile = 7; // top 10 bits of an ordinary tablespace's addresses
    std::uint32_t fileNumber = 9;   // the absolute file number in block 1
    std::uint32_t blocks = 48;      // blocks in the file, block 0 included
    std::uint32_t formatted = 40;   // blocks 0 to formatted - 1 hold data, the rest are zeros
    // Block 1's header fields; HeaderFor(*this) when unset.
    std::optional<HeaderSpec> header;
};

// Writes `header` into block 1 at `block` (block-size bytes); the caller
// sets the tail and check value after.
void WriteHeader(const HeaderSpec& header, std::uint8_t* block, Order order);

// Bytes of a datafile of the given shape. Data blocks of even number keep a
// check value (flag 0x04); odd ones do not. The SCN grows with the block number.
std::vector<std::uint8_t> Build(const Spec& shape);
// Bytes of a datafile of four blocks of `blockSize` bytes, all formatted, whose header names the
// database `database` and the tablespace `tablespace` (with a length to match: an empty name is
// no plausible one) and claims the file type `fileType`.
std::vector<std::uint8_t> BuildNamed(const std::string& database, const std::string& tablespace,
                                     std::uint32_t blockSize = 8192, std::uint32_t fileType = 3);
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
