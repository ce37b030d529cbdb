#include "Proc/Threads/EffectThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace Tramid::Proc {

namespace {

std::atomic<int> g_effectThreads{0};

int AffinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    // More cores than a cpu_set_t holds: the count the library knows.
    return static_cast<int>(std::thread::hardware_concurrency());
}

std::string FirstLine(std::string const& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A cgroup's quota as a cpu.max line: v2 has one, v1 splits it in two files
// (a quota of -1 for none).
std::string CpuMaxLine(std::string const& dir, bool v1) {
    if (!v1)
        return FirstLine(dir + "/cpu.max");
    return FirstLine(dir + "/cpu.cfs_quota_us") + " " + FirstLine(dir + "/cpu.cfs_period_us");
}

// The tighter of two quotas in cores, 0 standing for none.
int Tighter(int cores, int c) {
    return c > 0 ? (cores ? std::min(cores, c) : c) : cores;
}

// The smallest quota on the way from the cgroup at `path` under `mount` to
// the mount's root, since a parent's limit binds its children (in a container
// the path may name the host's hierarchy; the directories that do not exist
// are passed over). 0 when none is set.
int QuotaOnPath(std::string const& mount, std::string path, bool v1) {
    int cores = 0;
    for (;;) {
        cores = Tighter(cores, CoresOfCpuMax(CpuMaxLine(mount + path, v1)));
        if (path.empty() || path == "/")
            return cores;
        path.erase(path.find_last_of('/'));
    }
}

// The process's CPU quota in cores, 0 for none: from the unified hierarchy
// or the v1 cpu controller, whichever the system mounts.
int QuotaCores() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    int cores = 0;
    while (std::getline(membership, line)) {
        // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
        auto const a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        std::string const controllers = "," + line.substr(a + 1, b - a - 1) + ",";
        std::string const path = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers == ",,")
            cores = Tighter(cores, QuotaOnPath("/sys/fs/cgroup", path, false));
        else if (controllers.find(",cpu,") != std::string::npos)
            cores = Tighter(cores, QuotaOnPath("/sys/fs/cgroup/cpu", path, true));
    }
    return cores;
}

}  // namespace

void SetEffectThreads(int count) {
    g_effectThreads.store(std::max(count, 0));
}

int GetEffectThreads() {
    return g_effectThreads.load();
}

int CoresOfCpuMax(std::string const& line) {
    long long quota = 0, period = 0;
    if (std::sscanf(line.c_str(), "%lld %lld", &quota, &period) < 2 || quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

int UsableCores() {
    int cores = std::max(1, AffinityCores());
    if (int const quota = QuotaCores(); quota > 0)
        cores = std::min(cores, quota);
    return cores;
}

int EffectThreadLimit() {
    int const requested = GetEffectThreads();
    if (requested > 0)
        return requested;
    // Asked once: every sliced filter run of every frame comes here.
    static int const cores = UsableCores();
    return cores;
}

}  // namespace Tramid::Proc
