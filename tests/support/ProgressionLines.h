#pragma once
// The lines of a progression file, each as "name1|name2" (name2 empty on a start line).
#include <fstream>
#include <string>
#include <vector>

namespace test {

// The value of one text field of each line of a progression file (empty where a line has none).
inline std::vector<std::string> progressionField(const std::string& path, const std::string& key) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto at = line.find("\"" + key + "\":\"");
        if (at == std::string::npos) {
            out.emplace_back();
            continue;
        }
        at += key.size() + 4;
        out.push_back(line.substr(at, line.find('"', at) - at));
    }
    return out;
}

inline std::vector<std::string> progressionLines(const std::string& path) {
    std::vector<std::string> out = progressionField(path, "name1");
    const std::vector<std::string> second = progressionField(path, "name2");
    for (size_t i = 0; i < out.size(); ++i) out[i] += "|" + second[i];
    return out;
}

} // namespace test
