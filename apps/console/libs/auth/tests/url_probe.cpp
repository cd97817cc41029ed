// Reads one JSON string per line on standard input and prints one JSON value per line: the
// parsed URL's href, or null when the text is not a valid absolute URL.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "auth/url.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto input = nlohmann::json::parse(line).get<std::string>();
        const auto url = mirtolex_console::auth::Url::parse(input);
        std::cout << (url ? nlohmann::json(url->href()) : nlohmann::json(nullptr)).dump() << '\n';
    }
}
