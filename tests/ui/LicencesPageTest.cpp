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

// The key the Licences page of the title scene shows as its body.
std::string licences_page_key() {
    const auto scene = nlohmann::json::parse(test::read_file(VEZU_SOURCE_DIR "/content/scenes/title.json"));
    for (const auto& root : scene["objects"])
        if (root["name"] == "UI")
            for (const auto& panel : root["children"][0]["children"])
                if (panel["name"] == "Licences")
                    for (const auto& child : panel["children"])
                        if (child["name"] == "Body")
                            for (const auto& c : child["components"])
                                if (c["type"] == "Text" && c["text"].is_object())
                                    return c["text"].value("key", "");
    return {};
}

// A library added to THIRD-PARTY.md and not to the game's own page (or the other way about
// dropped from the file) would leave a player without its notice, in any language.
TEST(LicencesPage, NamesEveryThirdPartyEntry) {
    const std::vector<std::string> names = third_party_names();
    ASSERT_FALSE(names.empty()) << "THIRD-PARTY.md has no table rows";
    const std::string key = licences_page_key();
    ASSERT_FALSE(key.empty()) << "the title scene has no UI/Panels/Licences/Body text given by key";
    const struct {
        const char* language;
        const char* own_licence;  // how the page names the game's own licence
    } languages[] = {{"en", "MIT licence"}, {"cs", "licencí MIT"}};
    for (const auto& l : languages) {
        const auto table = nlohmann::json::parse(
            test::read_file(std::string(VEZU_SOURCE_DIR "/content/strings/") + l.language + ".json"));
        const std::string page = table.value(key, "");
        ASSERT_FALSE(page.empty()) << l.language << " has no text for " << key;
        EXPECT_NE(page.find(l.own_licence), std::string::npos) << l.language << ": the game's own licence";
        for (const std::string& name : names)
            EXPECT_NE(page.find(name), std::string::npos)
                << l.language << ": " << name << " is in THIRD-PARTY.md but not on the page";
    }
}

}  // namespace
}  // namespace vezu
