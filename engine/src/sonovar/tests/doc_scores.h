// The scores of the docs, for tests that play them: the fenced blocks of a
// text, and a folder of its own in which a score's inputs are made.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace sonovar_test {

inline std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bodies of the blocks of `text` fenced as "```kind", in order.
inline std::vector<std::string> fencedBlocks(const std::string &text, const std::string &kind) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```" + kind) {
            inside = true;
            body.clear();
        } else if (inside && line == "```") {
            inside = false;
            out.push_back(body);
        } else if (inside) {
            body += line + "\n";
        }
    }
    return out;
}

// A folder of its own for a score, made the working folder while it lives,
// in which the inputs the score names are made: a line holding
// "python3 docs/examples/NAME.py" runs that script (from the source tree
// `source`) there first.
class ScoreFolder {
public:
    ScoreFolder(const std::string &score, const std::string &source) {
        char here[PATH_MAX], tmpl[] = "/tmp/doc_score_XXXXXX";
        if (!getcwd(here, sizeof here) || !mkdtemp(tmpl)) return;
        _back = here;
        _path = tmpl;
        if (chdir(_path.c_str()) != 0) return;
        static const std::regex script("python3 docs/examples/([a-z_]+\\.py)");
        for (std::sregex_iterator m(score.begin(), score.end(), script), end; m != end; ++m) {
            const std::string command = "python3 " + source + "/docs/examples/" + (*m)[1].str();
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    ~ScoreFolder() {
        if (_path.empty()) return;
        if (DIR *d = opendir(_path.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') unlink((_path + "/" + e->d_name).c_str());
            closedir(d);
        }
        if (chdir(_back.c_str()) == 0) rmdir(_path.c_str());
    }
    ScoreFolder(const ScoreFolder &) = delete;
    ScoreFolder &operator=(const ScoreFolder &) = delete;

private:
    std::string _path, _back;
};

}  // namespace sonovar_test
