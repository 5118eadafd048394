#pragma once
// The daemon's settings program's description of the hack (resources/linux/mareto.xml), read
// as that program reads it: the fixed arguments, each number with its switch and ends, each
// check box with its label and the switch it adds when cleared; and the command lines it builds.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace x11test {

struct DescribedNumber {
    std::string Id, Switch, Label;
    int Low = 0, High = 0, Default = 0;
};

struct DescribedBox {
    std::string Label, SwitchWhenOff;
};

struct SettingsDescription {
    std::vector<std::string> Command;  // <command arg="..."/>
    std::map<std::string, DescribedNumber> Numbers;
    std::vector<DescribedBox> Boxes;

    // The command line for the numbers' values and the boxes that are off.
    [[nodiscard]] std::vector<std::string> CommandLine(const std::map<std::string, int>& numbers,
                                                       const std::vector<bool>& off) const {
        std::vector<std::string> args = Command;
        for (const auto& [id, value] : numbers)
            args.insert(args.end(), {Numbers.at(id).Switch, std::to_string(value)});
        for (std::size_t i = 0; i < Boxes.size(); ++i) {
            if (off.at(i)) args.push_back(Boxes[i].SwitchWhenOff);
        }
        return args;
    }
};

inline SettingsDescription ReadSettingsDescription() {
    std::ifstream in(MARETO_SOURCE_DIR "/resources/linux/mareto.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    SettingsDescription d;
    const std::regex command(R"re(<command arg="([^"]+)"/>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), command); it != std::sregex_iterator();
         ++it) {
        d.Command.push_back((*it)[1]);
    }
    const std::regex number(
        R"re(<number id="(\w+)" type="\w+" arg="(-\w+) %"\s+_label="([^"]+)"[^>]*low="(\d+)" high="(\d+)" default="(\d+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        d.Numbers[m[1]] =
            DescribedNumber{m[1], m[2], m[3], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
    }
    const std::regex box(R"re(<boolean id="[\w-]+" _label="([^"]+)" arg-unset="([^"]+)"/>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it) {
        d.Boxes.push_back(DescribedBox{(*it)[1], (*it)[2]});
    }
    return d;
}

}  // namespace x11test
