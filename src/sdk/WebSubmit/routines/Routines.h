#pragma once

namespace Harbek::WebSubmit {

// Registers every posting routine with Helper::ClassHelper under `WebSubmit_<key>` and the
// method `Post`. Called once at start-up; calling it again re-registers the same routines.
void RegisterRoutines();

} // namespace Harbek::WebSubmit
