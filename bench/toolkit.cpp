// Throughput of the crash reporter's codecs against the libraries everyone uses, and its ZIP
// writer against zip -9 on the same 50 MB of files.
#include "BenchRatio.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "crashreport/toolkit/files/QelZip.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// 4 MiB (4,194,304 bytes), a multiple of 8, so randomBytes fills all of it and it is a whole
// number of Blowfish blocks with padding off.
constexpr std::size_t codecBytes = 4 << 20;

// Fills whole 8-byte words from a seeded generator, so a seed gives the same bytes every run; a
// tail under 8 bytes stays zero, e.g. n = 10 gives 8 random bytes then 2 zeros.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

const std::string& codecInput() {
    // Built once on first call and shared by every codec benchmark, so each pair measures the same
    // input and setup stays out of the timings.
    static const std::string input = randomBytes(codecBytes, 1);
    return input;
}

void setThroughput(benchmark::State& state, std::size_t bytes) {
    // Iterations times bytes per pass lets the framework report bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Crc32(benchmark::State& state) {
    const std::string& in = codecInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(UpdateCrc32(0xFFFFFFFF, in.data(), in.size()));
    }
    setThroughput(state, in.size());
}
BENCHMARK(BM_Crc32);

void BM_ZlibCrc32(benchmark::State& state) {
    const std::string& in = codecInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size())));
    }
    setThroughput(state, in.size());
}
BENCHMARK(BM_ZlibCrc32);

void BM_Base64Encode(benchmark::State& state) {
    const std::string& in = codecInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Base64Encode(in));
    }
    setThroughput(state, in.size());
}
BENCHMARK(BM_Base64Encode);

void BM_OpenSslBase64Encode(benchmark::State& state) {
    const std::string& in = codecInput();
    for (auto _ : state) {
        // Room for the NUL EVP_EncodeBlock appends: 4,194,304 bytes make 1,398,102 groups,
        // 5,592,408 characters, plus one. Allocated in the loop so this side pays for a buffer
        // each pass too.
        std::string out((in.size() + 2) / 3 * 4 + 1, '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(in.data()),
                        static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out);
    }
    setThroughput(state, in.size());
}
BENCHMARK(BM_OpenSslBase64Encode);

void BM_Base64Decode(benchmark::State& state) {
    // Encoded outside the timed loop; throughput counts the encoded characters read, not the bytes
    // produced.
    const std::string text = Base64Encode(codecInput());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Base64Decode(text));
    }
    setThroughput(state, text.size());
}
BENCHMARK(BM_Base64Decode);

void BM_OpenSslBase64Decode(benchmark::State& state) {
    const std::string text = Base64Encode(codecInput());
    for (auto _ : state) {
        // 5,592,408 / 4 × 3 = 4,194,306 bytes, three for every four-character group
        // EVP_DecodeBlock writes.
        std::string out(text.size() / 4 * 3, '\0');
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        benchmark::DoNotOptimize(out);
    }
    setThroughput(state, text.size());
}
BENCHMARK(BM_OpenSslBase64Decode);

const std::string blowfishKey = "crash reporter key";

void BM_BlowfishEcb(benchmark::State& state) {
    // A copy, because the cipher works in place; each pass encrypts the previous pass's output.
    std::string data = codecInput();
    for (auto _ : state) {
        BlowfishCrypt(data.data(), data.size(), true, false, 0, blowfishKey);
        benchmark::DoNotOptimize(data.data());
    }
    setThroughput(state, data.size());
}
BENCHMARK(BM_BlowfishEcb);

void BM_OpenSslBlowfishEcb(benchmark::State& state) {
    // Statics, so each provider loads once per process. Blowfish lives in OpenSSL's legacy
    // provider, and loading any provider by hand stops the default one loading on its own, so both
    // are loaded.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    if (!legacy || !standard || !cipher) {
        state.SkipWithError("the legacy provider has no Blowfish");
        return;
    }
    std::string data = codecInput();
    // A separate output keeps the plaintext the same every pass; 8 bytes spare allow one more
    // block.
    std::string out(data.size() + 8, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        const int keyLength = static_cast<int>(blowfishKey.size());
        // Blowfish's key length defaults to 16; setting keylen with the cipher before the second
        // init supplies the key lets the whole 18-byte key be used, the same string BlowfishCrypt
        // gets.
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_int("keylen", const_cast<int*>(&keyLength)),
            OSSL_PARAM_construct_end()};
        // Set up afresh every pass, so key setup is inside each timing.
        EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, params);
        EVP_EncryptInit_ex2(context, nullptr,
                            reinterpret_cast<const unsigned char*>(blowfishKey.data()), nullptr,
                            nullptr);
        // No padding, so EncryptUpdate alone turns the whole-block input into output and no final
        // call is needed.
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    setThroughput(state, data.size());
}
BENCHMARK(BM_OpenSslBlowfishEcb);

// 50 MB in the mix of a bug report's attachments: logs, a raw screenshot, noise-like binaries.
struct ZipInput {
    // The folder is named after the process id, so runs at the same time don't share it.
    ZipInput() {
        folder = std::filesystem::temp_directory_path() /
                 ("tamberly-zip-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::mt19937 random(5);
        std::string log;
        while (log.size() < 16u << 20) {
            log += "12:00:" + std::to_string(random() % 60) + " thread " +
                   std::to_string(random() % 16) + " called 0x" + std::to_string(random()) +
                   " in unit Tamberly.Board\n";
        }
        std::string screenshot(24u << 20, '\0');
        for (std::size_t i = 0; i < screenshot.size(); ++i) {
            // One 4 KiB block in seven (index a multiple of 7) is random; the rest cycles 0 to 4
            // in runs of 64, e.g. bytes 4096–4159 are 4, the next 64 are 0.
            screenshot[i] = static_cast<char>((i / 4096) % 7 == 0 ? random() : (i / 64) % 5);
        }
        add("session.log", log.substr(0, 16u << 20));
        add("screenshot.bmp", screenshot);
        add("core.bin", randomBytes(6u << 20, 2));
        // Sixteen 256 KiB slices of the log starting 4 KiB apart, so they overlap; with 16 + 24 +
        // 6 MiB above, the set totals 52,428,800 bytes.
        for (int i = 0; i < 16; ++i) {
            add("module" + std::to_string(i) + ".txt", log.substr(i * 4096, 256u << 10));
        }
    }
    ~ZipInput() { std::filesystem::remove_all(folder); }

    void add(const std::string& name, const std::string& content) {
        const std::filesystem::path p = folder / name;
        // The stream is a temporary closed at the end of this statement, so the file is complete
        // before an archiver reads it.
        std::ofstream(p, std::ios::binary) << content;
        files.push_back(p.string());
        bytes += content.size();
    }

    std::filesystem::path folder;
    std::vector<std::string> files;
    std::size_t bytes = 0;
};

ZipInput& zipInput() {
    // Made by whichever zip benchmark runs first, so both compress the same files; its destructor
    // at exit removes the inputs and both archives.
    static ZipInput input;
    return input;
}

void BM_WriteZipArchive(benchmark::State& state) {
    ZipInput& input = zipInput();
    const std::string archive = (input.folder / "ours.zip").string();
    for (auto _ : state) {
        if (!WriteZipArchive(archive, input.files)) {
            state.SkipWithError("archive not written");
        }
    }
    state.counters["archive_MB"] = double(std::filesystem::file_size(archive)) / 1e6;
    setThroughput(state, input.bytes);
}
// Child processes' CPU time is not counted by the framework, and zip -9 runs as one, so both zip
// benchmarks use wall-clock time.
BENCHMARK(BM_WriteZipArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ZipMinus9(benchmark::State& state) {
    ZipInput& input = zipInput();
    const std::string archive = (input.folder / "theirs.zip").string();
    std::string command = "zip -9 -q -j " + archive;
    for (const std::string& f : input.files) {
        command += " " + f;
    }
    for (auto _ : state) {
        // zip adds to an existing archive, so it is deleted each pass to make every run a full
        // build.
        std::filesystem::remove(archive);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip failed");
        }
    }
    state.counters["archive_MB"] = double(std::filesystem::file_size(archive)) / 1e6;
    setThroughput(state, input.bytes);
}
BENCHMARK(BM_ZipMinus9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Each pair names this code's benchmark first and the library or tool second; the zip names
    // carry the suffixes the framework adds for Iterations(3) and UseRealTime.
    return runWithRatios(
        argc, argv,
        {{"BM_Crc32", "BM_ZlibCrc32"},
         {"BM_Base64Encode", "BM_OpenSslBase64Encode"},
         {"BM_Base64Decode", "BM_OpenSslBase64Decode"},
         {"BM_BlowfishEcb", "BM_OpenSslBlowfishEcb"},
         {"BM_WriteZipArchive/iterations:3/real_time", "BM_ZipMinus9/iterations:3/real_time"}});
}
