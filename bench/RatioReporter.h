#pragma once
// Console output of Google Benchmark plus, at the end of the run, the ratio of
// each "ours" benchmark to its reference. Names: "<Group>/ours[/<args>]" and
// "<Group>/reference[<label>][/<args>]" (for example "reference_malloc"). An
// "ours" run pairs with the references of the same group and arguments, or,
// when there are none, with the group's references that take no arguments.
// The ratio is reference time / our time: above 1 means ours is faster.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports)
        {
            if (run.error_occurred)
                continue;
            // With repetitions the median stands for the benchmark (it resists
            // noise best), else the mean, else the single run.
            int rank = 0;
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    rank = 2;
                else if (run.aggregate_name == "mean")
                    rank = 1;
                else
                    continue;
            }
            Entry entry;
            if (!Parse(run.run_name.str(), entry))
                continue;
            entry.rank = rank;
            entry.nanoseconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            auto found = entries.find(run.run_name.str());
            if (found == entries.end() || found->second.rank <= rank)
                entries[run.run_name.str()] = entry;
        }
    }

    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        bool header = false;
        for (const auto& [name, ours] : entries)
        {
            if (!ours.ours)
                continue;
            std::vector<const Entry*> references = Find(ours.group, ours.args);
            if (references.empty())
                references = Find(ours.group, "");
            for (const Entry* reference : references)
            {
                if (!header)
                {
                    out << "\nRatios (reference time / our time; above 1: ours is faster)\n";
                    header = true;
                }
                char line[512];
                std::snprintf(line, sizeof(line), "%-44s ours %10.1f ns  %-18s %10.1f ns  ratio %6.2fx\n",
                              (ours.group + (ours.args.empty() ? "" : "/" + ours.args)).c_str(),
                              ours.nanoseconds, reference->label.c_str(), reference->nanoseconds,
                              ours.nanoseconds > 0 ? reference->nanoseconds / ours.nanoseconds : 0.0);
                out << line;
            }
        }
        out.flush();
    }

  private:
    struct Entry
    {
        std::string group;
        std::string label; // "ours", "reference", "reference_malloc" ...
        std::string args;
        bool ours = false;
        int rank = 0;
        double nanoseconds = 0;
    };

    static bool Parse(const std::string& name, Entry& entry)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true)
        {
            const size_t slash = name.find('/', start);
            parts.push_back(
                name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        for (size_t i = 1; i < parts.size(); ++i)
        {
            const bool ours = parts[i] == "ours";
            if (!ours && parts[i].rfind("reference", 0) != 0)
                continue;
            entry.ours = ours;
            entry.label = parts[i];
            entry.group.clear();
            entry.args.clear();
            for (size_t k = 0; k < i; ++k)
                entry.group += (k ? "/" : "") + parts[k];
            for (size_t k = i + 1; k < parts.size(); ++k)
                entry.args += (k > i + 1 ? "/" : "") + parts[k];
            return true;
        }
        return false;
    }

    std::vector<const Entry*> Find(const std::string& group, const std::string& args) const
    {
        std::vector<const Entry*> found;
        for (const auto& [name, entry] : entries)
        {
            if (!entry.ours && entry.group == group && entry.args == args)
                found.push_back(&entry);
        }
        return found;
    }

    std::map<std::string, Entry> entries;
};

// A benchmark main: runs what the command line selects, then prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
