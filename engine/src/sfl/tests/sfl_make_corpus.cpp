// Writes the fuzz target's seed corpus: sfl_make_corpus DIR
#include <stdio.h>

#include "seeds.h"
#include "sfheaders.h"
#include "sfl_test_util.h"

// Writes each seed from the shared seed list into the folder given as the only argument, under the
// seed's own name, with library messages silenced; exits 2 on wrong usage, 1 at the first file it
// cannot write, else prints the count and exits 0.
int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    sfh_set_quiet(1);
    int n = 0;
    for (const sfltest::Seed &s : sfltest::seed_files()) {
        std::string path = std::string(argv[1]) + "/" + s.name;
        if (!sfltest::write_file(path, s.bytes)) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        n++;
    }
    printf("%d seeds written\n", n);
    return 0;
}
