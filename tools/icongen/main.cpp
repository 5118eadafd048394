// icongen OUT.ico: the application icon, a train seen from the front, drawn pixel by pixel at
// 48, 32 and 16 pixels (each size by hand: a scaled-down train turns to mush at 16), and at
// 96 and 64 pixels for high-DPI screens as the 48 and 32 art with every pixel doubled, crisp
// like the trains the saver draws there.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/LittleEndian.h"

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

const std::map<char, Rgba>& Colours() {
    static const std::map<char, Rgba> colours{
        {'.', {0, 0, 0, 0}},         {'K', {34, 34, 40, 255}},    {'W', {241, 236, 221, 255}},
        {'w', {204, 194, 170, 255}}, {'R', {186, 24, 46, 255}},   {'r', {124, 14, 30, 255}},
        {'G', {36, 50, 70, 255}},    {'g', {150, 190, 215, 255}}, {'Y', {255, 246, 200, 255}},
        {'T', {232, 42, 40, 255}},   {'B', {30, 30, 36, 255}},    {'O', {255, 166, 48, 255}},
        {'S', {172, 174, 182, 255}}, {'s', {86, 88, 96, 255}},
    };
    return colours;
}

using Art = std::vector<std::string>;

const Art kIcon16{
    "................",  //
    "....KKKKKKKK....",  //
    "...KWWWWWWWWK...",  //
    "..KWWWWWWWWWWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWGgGGGGGGWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWWWWWWWWWWK..",  //
    "..KRRRRRRRRRRK..",  //
    "..KWYYWWWWYYWK..",  //
    "..KwwwwwwwwwwK..",  //
    "..KKssssssssKK..",  //
    "...KsK....KsK...",  //
    ".SSSSSSSSSSSSSS.",  //
    "................",  //
};

const Art kIcon32{
    "................................",  //
    "..........SSSSSSSSSSSS..........",  //
    "...........SS......SS...........",  //
    ".........SS..........SS.........",  //
    "...........SSSSSSSSSS...........",  //
    ".......KKKKKKKKKKKKKKKKKK.......",  //
    "......KWWWWWWWWWWWWWWWWWWK......",  //
    ".....KWWWWWWBBBBBBBBWWWWWWK.....",  //
    ".....KWWWWWWBOOOOOOBWWWWWWK.....",  //
    ".....KWWWWWWBBBBBBBBWWWWWWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGgGGGGGGWWGgGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWWWWWWWWWWWWWWWWWWWWK.....",  //
    ".....KwwwwwwwwwwwwwwwwwwwwK.....",  //
    ".....KRRRRRRRRRRRRRRRRRRRRK.....",  //
    ".....KrrrrrrrrrrrrrrrrrrrrK.....",  //
    ".....KWWWWWWWWWWWWWWWWWWWWK.....",  //
    ".....KWYYYWWWWWWWWWWWWYYYWK.....",  //
    ".....KWYYYWTTWWWWWWTTWYYYWK.....",  //
    ".....KwwwwwwwwwwwwwwwwwwwwK.....",  //
    ".....KKKKKKKKKKKKKKKKKKKKKK.....",  //
    "......KssssssssssssssssssK......",  //
    ".......KssssssKSSKssssssK.......",  //
    "........KKKKKKKSSKKKKKKK........",  //
    "..........KsK......KsK..........",  //
    "..........KsK......KsK..........",  //
    "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssssssssssssssss",  //
};

const Art kIcon48{
    "................................................",  //
    "................................................",  //
    "..............SSSSSSSSSSSSSSSSSSSS..............",  //
    "................SS............SS................",  //
    "..............SS................SS..............",  //
    "............SS....................SS............",  //
    "..............SS................SS..............",  //
    "................SSSSSSSSSSSSSSSS................",  //
    "...........KKKKKKKKKKKKKKKKKKKKKKKKKK...........",  //
    ".........KKWWWWWWWWWWWWWWWWWWWWWWWWWWKK.........",  //
    "........KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK........",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBBBBBBBBBBBBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBOOOOOOOOOOBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBBBBBBBBBBBBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGgggGGGGGGGGWWWWGgggGGGGGGGGWWK.......",  //
    ".......KWWGgGGGGGGGGGGWWWWGgGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwK.......",  //
    ".......KRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRK.......",  //
    ".......KRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRK.......",  //
    ".......KrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWYYYYWWWWWWWWWWWWWWWWWWWWYYYYWWK.......",  //
    ".......KWWYYYYWWTTTWWWWWWWWWWTTTWWYYYYWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwK.......",  //
    ".......KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.......",  //
    "........KssssssssssssssssssssssssssssssK........",  //
    ".........KssssssssssssSSSSssssssssssssK.........",  //
    "..........KKKKKKKKKKKKSSSSKKKKKKKKKKKK..........",  //
    "............KssK................KssK............",  //
    "............KssK................KssK............",  //
    "...........KssssK..............KssssK...........",  //
    "...........KssssK..............KssssK...........",  //
    "............KssK................KssK............",  //
    "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssssssssssssssssssssssssssssssss",  //
    "................................................",  //
    "................................................",  //
};

Art Doubled(const Art& art) {
    Art out;
    for (const std::string& row : art) {
        std::string wide;
        for (char ch : row) wide.append(2, ch);
        out.push_back(wide);
        out.push_back(wide);
    }
    return out;
}

using art::Put16;
using art::Put32;

// One icon image: a 32-bit DIB of double height (colour rows, then the AND mask), bottom-up.
std::vector<std::uint8_t> Image(const Art& art) {
    const auto size = static_cast<std::uint32_t>(art.size());
    for (const std::string& row : art)
        if (row.size() != size)
            throw std::logic_error("icon art of size " + std::to_string(size) + " is not square");
    const std::uint32_t maskStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    Put32(out, size * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, size * size * 4 + maskStride * size);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (auto row = art.rbegin(); row != art.rend(); ++row)
        for (char ch : *row) {
            const Rgba c = Colours().at(ch);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(c.a);
        }
    for (auto row = art.rbegin(); row != art.rend(); ++row) {
        std::vector<std::uint8_t> mask(maskStride, 0);
        for (std::size_t x = 0; x < row->size(); ++x)
            if (Colours().at((*row)[x]).a == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: icongen OUT.ico\n";
        return 2;
    }
    try {
        const Art icon96 = Doubled(kIcon48);
        const Art icon64 = Doubled(kIcon32);
        const std::vector<const Art*> arts{&icon96, &icon64, &kIcon48, &kIcon32, &kIcon16};
        std::vector<std::vector<std::uint8_t>> images;
        for (const Art* art : arts) images.push_back(Image(*art));
        std::vector<std::uint8_t> out;
        Put16(out, 0);
        Put16(out, 1);  // icon
        Put16(out, static_cast<std::uint32_t>(images.size()));
        auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto size = static_cast<std::uint8_t>(arts[i]->size());
            out.push_back(size);
            out.push_back(size);
            out.push_back(0);  // no palette
            out.push_back(0);
            Put16(out, 1);
            Put16(out, 32);
            Put32(out, static_cast<std::uint32_t>(images[i].size()));
            Put32(out, offset);
            offset += static_cast<std::uint32_t>(images[i].size());
        }
        for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "icongen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
