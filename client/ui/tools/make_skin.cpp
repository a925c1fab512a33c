// Writes the frame's skin picture (our own drawing) to the path given; the
// build puts it beside the program.
#include <stdio.h>

#include "SkinPicture.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    if (!clientui::MakeSkinPicture().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
