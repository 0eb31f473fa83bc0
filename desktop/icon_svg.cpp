// Writes one image of the program's icon as SVG, a square per pixel in the icon's palette, so
// the icons of the desktop are drawn from the very data the window uses.
// Usage: vorlacue_icon_svg SIZE OUTPUT.svg
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "res/resource.h"
#include "res/resources.h"

namespace {

int paletteIndex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string colour(std::uint32_t argb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vorlacue_icon_svg SIZE OUTPUT.svg\n";
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const vorlacue::res::IconGroup* group = vorlacue::res::findIconGroup(vorlacue::IDR_MAINFRAME);
    const vorlacue::res::IconImage* image = nullptr;
    for (const vorlacue::res::IconImage& candidate : group->images) {
        if (candidate.size == size) {
            image = &candidate;
        }
    }
    if (image == nullptr) {
        std::cerr << "the icon has no " << argv[1] << "-pixel image\n";
        return 1;
    }

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string n = std::to_string(size);
    // crispEdges keeps the pixels square when the image is scaled by a whole number.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n +
           "\" viewBox=\"0 0 " + n + " " + n + "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < size; ++y) {
        const char* row = image->rows[static_cast<std::size_t>(y)];
        // One rectangle for each run of a colour along the row.
        for (int x = 0; x < size;) {
            const int index = paletteIndex(row[x]);
            int end = x + 1;
            while (end < size && paletteIndex(row[end]) == index) {
                ++end;
            }
            if (index >= 0 && static_cast<std::size_t>(index) < group->palette.size()) {
                svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"" + std::to_string(end - x) + "\" height=\"1\" fill=\"" +
                       colour(group->palette[static_cast<std::size_t>(index)]) + "\"/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
