/*
 * CSV export and import of the catalogue (first form: both report that they
 * are not available yet).
 */
#include "transfer/transfer.h"

#include <cstdio>

namespace korvanel {

int exportCommand(const std::string& path) {
    (void)path;
    std::fputs("korvanel: export is not available yet\n", stderr);
    return 1;
}

int importCommand(const std::string& path) {
    (void)path;
    std::fputs("korvanel: import is not available yet\n", stderr);
    return 1;
}

}  // namespace korvanel
