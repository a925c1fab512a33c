// Writes the HTTP frame parser's table streams as fuzz seeds, each with the
// read sizes the table test uses (the seed's first byte).
#include <cstdio>
#include <string>

#include "http_frame_cases.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const auto &c : httpcases::Cases()) {
        for (int chunk : {1, 7, 89, 0}) {
            const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++);
            FILE *f = fopen(path.c_str(), "wb");
            if (f == nullptr)
                return 1;
            const unsigned char first = (unsigned char)chunk;
            bool ok = fwrite(&first, 1, 1, f) == 1 && fwrite(c.stream.data(), 1, c.stream.size(), f) == c.stream.size();
            if (fclose(f) != 0 || !ok)
                return 1;
        }
    }
    printf("%d seeds\n", n);
    return 0;
}
