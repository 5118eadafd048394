// spritegen OUTDIR: writes every train sprite of the catalogue as OUTDIR/<name>.bmp.
#include "Bmp.h"
#include "Train.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // argc counts the program name, so one argument gives 2. Wrong usage exits with 2, a failed
    // run with 1.
    if (argc != 2) {
        std::cerr << "usage: spritegen OUTDIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        // Also creates missing parents and accepts an existing directory, so reruns work.
        std::filesystem::create_directories(dir);
        for (const art::SpriteDef& s : art::Catalogue()) {
            // Encoding finishes before the file is opened, so an exception here leaves an earlier
            // .bmp intact.
            const auto bytes = art::EncodeBmp(art::DrawTrain(s), art::MakePalette(s), s.coloursUsed);
            const auto path = dir / (std::string(s.name) + ".bmp");
            // Without binary, Windows would expand each 0x0A byte to two and corrupt the image.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) throw std::runtime_error("cannot write " + path.string());
        }
    } catch (const std::exception& e) {
        // The first exception ends the run; sprites already written stay on disk.
        std::cerr << "spritegen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
