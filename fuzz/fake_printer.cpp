/*
 * The printer of the fuzz builds: every queue check succeeds and every job is
 * accepted and dropped, so a fuzz input can choose the printer destination
 * without reaching a real print spooler.
 */
#include "reports/printer.h"

namespace korvanel::printer {

Status check() {
    return Status::done();
}

Status submit(std::string_view, std::string_view) {
    return Status::done();
}

}  // namespace korvanel::printer
