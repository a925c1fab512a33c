// Writes the program's alarm sounds, AlarmAudio1.wav and AlarmAudio2.wav,
// into the folder given; the build puts them beside the program.
#include <stdio.h>

#include <string>

#include "AlarmTones.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (int which : {1, 2}) {
        const std::string path = std::string(argv[1]) + "/AlarmAudio" + std::to_string(which) + ".wav";
        const std::vector<uint8_t> wav = clientcore::AlarmToneWav(which);
        FILE *f = fopen(path.c_str(), "wb");
        if (!f || fwrite(wav.data(), 1, wav.size(), f) != wav.size()) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            if (f)
                fclose(f);
            return 1;
        }
        if (fclose(f) != 0)
            return 1;
    }
    return 0;
}
