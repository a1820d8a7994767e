#pragma once
// The lines of a progression file, each as "name1|name2" (name2 empty on a start line).
#include <fstream>
#include <string>
#include <vector>

namespace test {

inline std::vector<std::string> progressionLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto field = [&line](const std::string& key) {
            auto at = line.find("\"" + key + "\":\"");
            if (at == std::string::npos) return std::string();
            at += key.size() + 4;
            return line.substr(at, line.find('"', at) - at);
        };
        out.push_back(field("name1") + "|" + field("name2"));
    }
    return out;
}

} // namespace test
