#pragma once
// The texture storage benchmarks of the platform benchmark program (run before the
// quad benchmark, each on a device of its own).

// Registers "TextureStorageCreate/..." and "TextureStorageFrame/...".
void RegisterTextureStorageBenchmarks();
// Prints the frame checksum of each storage that drew (they must agree).
void PrintTextureStorageChecksums();
