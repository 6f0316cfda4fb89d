// The trainer's positions: every data file read, each board kept once
// across all files, the targets made, a seeded share (or whole files) kept
// out for validation, and the training positions shuffled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nnue/trainer.h"

struct DataOptions {
  std::vector<std::string> files;
  std::vector<std::string> validate_files;  // when given, the share is not used
  double validate_share = 0.02;
  uint64_t seed = 1;
  // The result's share of the target. Half and half let the net learn the
  // training games' results: on 9 million positions it predicted the search
  // scores of games it never saw worse from the fourth epoch on, while a
  // quarter went on improving for 12 epochs and scored those games better
  // even against the half-and-half target.
  double lambda = 0.25;
  bool growing = false;  // files still being written: only their whole records
};

struct TrainingData {
  std::vector<TrainSample> train;
  std::vector<TrainSample> validation;
  long long records_read = 0;
  long long distinct = 0;
  std::vector<std::string> file_lines;  // "path: N records", for the provenance
};

bool LoadTrainingData(const DataOptions& options, TrainingData* data, std::string* error);

// The seeded split: the same position falls on the same side for one seed
// however the files grow.
bool KeptForValidation(uint64_t board_key, uint64_t seed, double share);
