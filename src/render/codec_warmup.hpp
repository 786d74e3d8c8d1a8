#pragma once
// Loads every image reader the intake uses (Qt's image plugins, libheif's decoders) once, at
// start. Loaded on demand instead, a photo that arrives while the process is out of file handles
// would find a plugin unloadable, and Qt would not try it again: every later JPEG and WebP would
// be unreadable until a restart.

namespace ambertide {

// Reads a tiny in-memory image of each photo type. Safe from any thread; cheap after the first.
void loadImageCodecs();

} // namespace ambertide
