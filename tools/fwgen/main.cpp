// ulvarn-fwgen: writes a stand-in firmware image in the shape of the module's release
// images: Intel HEX data records of 16 bytes, upper-case hex, CR LF after every line,
// addresses from 0000 without gaps, no other record type. The data bytes come from a
// seeded generator, so the same seed always gives the same file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The count byte, the address step and the fill loop in main depend on this. It must stay a
// multiple of 8, since main fills the data in groups of eight bytes, and a change also means
// updating the usage text and the 45 characters per line reserved in main.
constexpr int kBytesPerRecord = 16;
constexpr int kDefaultRecords = 1144;
// Four hex digits of address: 0x10000 / 16 records at most.
constexpr long kMaxRecords = 0x10000 / kBytesPerRecord;

const char kUsage[] =
    "Usage: ulvarn-fwgen --seed N [--records COUNT] [--output FILE]\n"
    "\n"
    "Writes a stand-in firmware image: COUNT Intel HEX data records (type 00) of 16\n"
    "bytes each, 43 characters and CR LF per line, upper-case hex, addresses from 0000\n"
    "in steps of 16 without gaps, valid record checksums, no end-of-file record.\n"
    "The data bytes come from a pseudo-random generator seeded with N, so a seed\n"
    "always yields the same file and two seeds yield different contents.\n"
    "\n"
    "  --seed N          generator seed, a non-negative integer (required)\n"
    "  --records COUNT   number of records, 1 to 4096 (default 1144)\n"
    "  --output FILE     file to write (default: standard output)\n"
    "  --help            this text\n"
    "\n"
    "The images shipped in resources/firmware were made with\n"
    "  ulvarn-fwgen --seed 1 --output FirmwareRus.hex\n"
    "  ulvarn-fwgen --seed 2 --output FirmwareEng.hex\n";

// SplitMix64: a small generator whose output does not depend on the platform.
class SplitMix64 {
public:
    // The seed is the starting state itself. Next() adds its constant before mixing, so seed 0
    // works like the others.
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // Unsigned arithmetic wraps modulo 2^64. Only this addition changes state_; the mixing
        // below works on the copy z, so the sequence depends on nothing but the seed.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

void AppendHexByte(std::string& out, unsigned value) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
}

// With address 0x0010 and sixteen zero bytes the line is ":10001000", 32 zeros and "E0": the sum
// is 0x10 + 0x00 + 0x10 = 0x20, and 0x100 - 0x20 = 0xE0.
std::string Record(unsigned address, const std::uint8_t (&data)[kBytesPerRecord]) {
    std::string line = ":";
    // The type byte is 00 and adds nothing, so it is left out here. Another record type would have
    // to be added to the sum.
    unsigned sum = kBytesPerRecord + ((address >> 8) & 0xFF) + (address & 0xFF);
    AppendHexByte(line, kBytesPerRecord);
    AppendHexByte(line, (address >> 8) & 0xFF);
    AppendHexByte(line, address & 0xFF);
    AppendHexByte(line, 0x00);
    for (std::uint8_t byte : data) {
        AppendHexByte(line, byte);
        sum += byte;
    }
    // Two's complement of the low byte, so all bytes of the record add up to 0 modulo 256. When
    // the low byte is 0 the subtraction gives 0x100, which the outer mask turns into 00.
    AppendHexByte(line, (0x100 - (sum & 0xFF)) & 0xFF);
    line += "\r\n";
    return line;
}

// On failure value keeps what it held before.
bool ParseNumber(const char* text, long max, long& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    // strtoll reports overflow only through errno, hence the reset above. end == text catches text
    // without digits, *end catches a tail as in "12x", and the range is checked before the cast to
    // long.
    if (errno != 0 || end == text || *end != '\0' || parsed < 0 || parsed > max) return false;
    value = static_cast<long>(parsed);
    return true;
}

int Fail(const char* message) {
    std::fprintf(stderr, "ulvarn-fwgen: %s\n\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Means "not given": ParseNumber never stores a negative number, so the check after the loop
    // can tell a missing seed from seed 0.
    long seed = -1;
    long records = kDefaultRecords;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return Fail("an option is missing its value");
        const char* value = argv[++i];
        if (std::strcmp(arg, "--seed") == 0) {
            if (!ParseNumber(value, 0x7FFFFFFFL, seed)) return Fail("--seed needs an integer");
        } else if (std::strcmp(arg, "--records") == 0) {
            if (!ParseNumber(value, kMaxRecords, records) || records < 1)
                return Fail("--records needs a count from 1 to 4096");
        } else if (std::strcmp(arg, "--output") == 0 || std::strcmp(arg, "-o") == 0) {
            output = value;
        } else {
            return Fail("unknown option");
        }
    }
    if (seed < 0) return Fail("--seed is required");

    std::string text;
    text.reserve(static_cast<std::size_t>(records) * 45);
    SplitMix64 generator(static_cast<std::uint64_t>(seed));
    for (long r = 0; r < records; ++r) {
        std::uint8_t data[kBytesPerRecord];
        // Two generator calls fill one record, each split from its lowest byte up. Shifting
        // instead of copying memory keeps the file independent of the host's byte order.
        for (int j = 0; j < kBytesPerRecord; j += 8) {
            const std::uint64_t bits = generator.Next();
            for (int b = 0; b < 8; ++b) data[j + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        text += Record(static_cast<unsigned>(r * kBytesPerRecord), data);
    }

    // Opened only once the options are checked and the image is complete, so a wrong option leaves
    // an existing file alone. Binary mode keeps the CR LF pairs as they are.
    FILE* file = output == nullptr ? stdout : std::fopen(output, "wb");
    if (file == nullptr) {
        std::perror(output);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may fail to reach the disk only at this point, so this result counts as much
    // as the one from fwrite. It is a separate statement so that the file is closed even after a
    // failed write.
    const bool closed = file == stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "ulvarn-fwgen: could not write the image\n");
        return 1;
    }
    return 0;
}
