// The trainer's own float checkpoint, written after every epoch so that a
// stopped run goes on where it was: the float net, Adam's moments and step,
// the epochs done, and the history of the run (the provenance text it
// started with). Little-endian, the floats as the machine holds them:
//
//   "VNHCKPT1", u32 hidden, u32 epochs done, u64 Adam step,
//   u32 history length L, L bytes, float params[P], m[P], v[P]
//   (P = 771 * hidden + 1), u64 FNV-1a-64 checksum of every byte before it
#pragma once

#include <string>

#include "nnue/trainer.h"

struct Checkpoint {
  FloatNet net;
  AdamState adam;
  int epochs_done = 0;
  std::string history;
};

bool WriteCheckpoint(const std::string& path, const Checkpoint& checkpoint, std::string* error);
// False, with the file and the reason, for anything but a whole checkpoint.
bool ReadCheckpoint(const std::string& path, Checkpoint* checkpoint, std::string* error);
// Whether a file begins as a checkpoint (else it is taken for a net file).
bool LooksLikeCheckpoint(const std::string& path);
