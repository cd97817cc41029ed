// Reads "a b" pairs, one a line, and prints for each: whether a and b are versions, and their
// order when both are ("1 1 -1"). testing/update-host/semver.test.ts compares it with npm semver.
#include <iostream>
#include <string>

#include "updater/semver.h"

int main() {
    using mirtolex_console::updater::SemVer;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        const auto a = SemVer::parse(line.substr(0, tab));
        const auto b = SemVer::parse(tab == std::string::npos ? "" : line.substr(tab + 1));
        std::cout << (a ? 1 : 0) << ' ' << (b ? 1 : 0) << ' ' << (a && b ? a->compare(*b) : 0)
                  << '\n';
    }
}
