#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/VezuProcess.hpp"

namespace vezu {
namespace {

// The first cell of every table row of THIRD-PARTY.md: the names of what the game ships.
std::vector<std::string> third_party_names() {
    std::vector<std::string> names;
    std::istringstream in(test::read_file(VEZU_SOURCE_DIR "/THIRD-PARTY.md"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (cell == "name" || cell.rfind("---", 0) == 0) continue;
        names.push_back(cell);
    }
    return names;
}

// The Licences page of the title scene: its body text.
std::string licences_page_text() {
    const auto scene = nlohmann::json::parse(test::read_file(VEZU_SOURCE_DIR "/content/scenes/title.json"));
    for (const auto& root : scene["objects"])
        if (root["name"] == "UI")
            for (const auto& panel : root["children"][0]["children"])
                if (panel["name"] == "Licences")
                    for (const auto& child : panel["children"])
                        if (child["name"] == "Body")
                            for (const auto& c : child["components"])
                                if (c["type"] == "Text") return c["text"];
    return {};
}

// A library added to THIRD-PARTY.md and not to the game's own page (or the other way about
// dropped from the file) would leave a player without its notice.
TEST(LicencesPage, NamesEveryThirdPartyEntry) {
    const std::vector<std::string> names = third_party_names();
    ASSERT_FALSE(names.empty()) << "THIRD-PARTY.md has no table rows";
    const std::string page = licences_page_text();
    ASSERT_FALSE(page.empty()) << "the title scene has no UI/Panels/Licences/Body text";
    EXPECT_NE(page.find("MIT licence"), std::string::npos) << "the game's own licence";
    for (const std::string& name : names)
        EXPECT_NE(page.find(name), std::string::npos) << name << " is in THIRD-PARTY.md but not on the page";
}

}  // namespace
}  // namespace vezu
