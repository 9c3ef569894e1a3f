// Definition reading throughput: an 8 MB definition file of blocks with keys,
// numbers, vectors, colours, pairs and quoted strings, read with the keyed
// readers, against RapidJSON DOM-parsing (and walking) the same records as
// JSON.

#include "common/FileStream.h"
#include "common/ValueTypes.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

// Times reading the same records from two text files, one through FileStream's keyed readers and
// one through a RapidJSON document. TheFiles writes both files on its first call and returns the
// same Files object from then on, so the two benchmarks share one data set and its record count.
// Each iteration opens its file afresh, sums values from the records into a number the optimiser
// must keep, and compares the records seen with the count written. The files stay on disk until
// the program ends, when FolderRemover deletes their folder.
constexpr size_t kTargetBytes = 8u << 20;

// Removes a folder of generated files when the program ends.
struct FolderRemover
{
    std::filesystem::path folder;
    ~FolderRemover()
    {
        // The error_code overload reports failure instead of throwing. A destructor is noexcept by
        // default, so an exception here would end the program through std::terminate.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

struct Files
{
    std::string def, json;
    int records = 0;
    size_t defBytes = 0, jsonBytes = 0;
};

// Takes the size from the end position, then cuts the string to what fread delivered. A file that
// cannot be opened gives an empty string, which RapidJSON reports as a parse error.
std::string ReadWhole(const std::string& path)
{
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        std::fseek(f, 0, SEEK_END);
        data.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        data.resize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
    }
    return data;
}

const Files& TheFiles()
{
    // The lambda runs once, at the first call. Google Benchmark may call a benchmark function
    // several times to settle its iteration count, and later calls get the finished files.
    static Files files = []
    {
        Files out;
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("korvanta-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        out.def = (dir / "Items.def").string();
        out.json = (dir / "Items.json").string();

        FileStream def(out.def.c_str(), true, true, false);
        def.OpenWrite();
        std::string json = "{\"items\":[\n";
        // The fixed seed repeats the sequence in every run. Each drawn value goes into a local
        // first, because both texts must be written from the same values.
        std::mt19937 random(7);
        // The writer flushes whole blocks, so the file's size tracks the text
        // within one block.
        while (out.records % 1024 != 0 || std::filesystem::file_size(out.def) < kTargetBytes)
        {
            int i = out.records++;
            int width = int(random() % 2000);
            // Eighths, up to 9999 / 8 = 1249.875, are exact in a float and need three decimals, so
            // %f writes them into the JSON without rounding.
            float speed = float(random() % 10000) / 8.0f;
            Vec3 pos(float(random() % 1000) / 4.0f, -float(random() % 1000) / 2.0f, float(i % 100));
            Color color(int(random() % 256), int(random() % 256), int(random() % 256), 255);
            std::string name = "Sword of the " + std::to_string(i) + " Winds";
            def.WriteText("Item");
            def.WriteBlockBegin();
            def.WriteString("Name", String(name.c_str()));
            def.WriteInt("Width", width);
            def.WriteFloat("Speed", speed);
            pos.Write(def, "Position");
            color.Write(def, "Color");
            def.WriteIntPair("Size", 640, 480);
            def.WriteBool("Enabled", (i & 1) != 0);
            def.WriteBlockEnd();

            char line[512];
            // The comma goes before every record but the first, since a trailing one would make
            // the array invalid JSON. snprintf returns the length the full text needs, so the
            // append below is right only while a record fits in the 512 bytes.
            int n = std::snprintf(line, sizeof(line),
                                  "%s{\n   \"Name\" : \"%s\",\n   \"Width\" : %d,\n   \"Speed\" : %f,\n"
                                  "   \"Position\" : [%f,%f,%f],\n   \"Color\" : [%d,%d,%d,%d],\n"
                                  "   \"Size\" : [640,480],\n   \"Enabled\" : %s\n}\n",
                                  i ? "," : "", name.c_str(), width, double(speed), double(pos.x),
                                  double(pos.y), double(pos.z), color.GetRed(), color.GetGreen(),
                                  color.GetBlue(), color.GetAlpha(), (i & 1) ? "true" : "false");
            json.append(line, size_t(n));
        }
        // Must come before the size is taken below: until then the last partial block may not be
        // in the file.
        def.Close();
        json += "]}\n";
        if (FILE* f = std::fopen(out.json.c_str(), "wb"))
        {
            std::fwrite(json.data(), 1, json.size(), f);
            std::fclose(f);
        }
        out.defBytes = size_t(std::filesystem::file_size(out.def));
        out.jsonBytes = json.size();
        return out;
    }();
    // Holds its own copy of the folder path, and is made after the files exist. Being static, it
    // deletes them at program exit, not after the first benchmark.
    static FolderRemover remover{std::filesystem::path(files.def).parent_path()};
    return files;
}

void DefTextOurs(benchmark::State& state)
{
    // Called ahead of the timing loop, so generating the files is not measured.
    const Files& files = TheFiles();
    for (auto _ : state)
    {
        FileStream s(files.def.c_str(), true, true, false);
        s.OpenRead();
        double sum = 0;
        int records = 0;
        String name;
        int width = 0, w = 0, h = 0;
        float speed = 0;
        Vec3 pos;
        Color color;
        bool enabled = false;
        while (s.MatchKeyword("Item"))
        {
            // The keys are asked for in the order TheFiles writes them. The chain stops at the
            // first reader that fails, so a field added to the writer needs its reader at the same
            // place here.
            bool ok = s.ReadBlockBegin() && s.ReadString("Name", name) && s.ReadInt("Width", width) &&
                      s.ReadFloat("Speed", speed) && pos.Read(s, "Position") && color.Read(s, "Color") &&
                      s.ReadIntPair("Size", w, h) && s.ReadBool("Enabled", enabled) && s.ReadBlockEnd();
            if (!ok)
            {
                state.SkipWithError("definition text did not read back");
                break;
            }
            sum += width + speed + pos.x + pos.y + pos.z + double(color.argb & 0xFF) + w + h + enabled +
                   name.GetLength();
            ++records;
        }
        // The loop above ends at anything that is not "Item", not just at the end of the text.
        // Only the count tells a full read from one that stopped early.
        if (records != files.records)
            state.SkipWithError("record count differs");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.defBytes));
    state.counters["MB"] = double(files.defBytes) / 1e6;
}

void DefTextReference(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state)
    {
        // Inside the timed loop because DefTextOurs also opens and reads its file in each
        // iteration.
        std::string text = ReadWhole(files.json);
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        if (doc.HasParseError())
        {
            state.SkipWithError("JSON did not parse");
            break;
        }
        double sum = 0;
        int records = 0;
        for (const auto& item : doc["items"].GetArray())
        {
            // RapidJSON finds a member by scanning the object's names, so each array is looked up
            // once and then indexed. GetInt asserts an integer value, which holds for the fields
            // written with %d or as whole literals.
            const auto& p = item["Position"];
            const auto& c = item["Color"];
            const auto& size = item["Size"];
            sum += item["Width"].GetInt() + item["Speed"].GetDouble() + p[0].GetDouble() + p[1].GetDouble() +
                   p[2].GetDouble() + c[3].GetInt() + size[0].GetInt() + size[1].GetInt() +
                   item["Enabled"].GetBool() + item["Name"].GetStringLength();
            ++records;
        }
        if (records != files.records)
            state.SkipWithError("record count differs");
        benchmark::DoNotOptimize(sum);
    }
    // Counts the JSON file's own bytes. The two formats differ in size for the same records, so
    // compare time per iteration for equal work and not bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.jsonBytes));
    state.counters["MB"] = double(files.jsonBytes) / 1e6;
}

} // namespace

BENCHMARK(DefTextOurs)->Name("DefText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DefTextReference)->Name("DefText/reference")->Unit(benchmark::kMillisecond);
