/*
 * Gathers the records of the validation files and then the training files in one list, keeps the
 * first record of each board, and makes each kept one a sample with its target. A record's index
 * in that list settles which duplicate stays and, when validation files are given, which side it
 * goes to; otherwise a hash of board and seed picks the side. A failed read ends the load before
 * any sample is made.
 */
#include "nnue/trainset.h"

#include <algorithm>

static constexpr uint64_t SHARE_STEPS = 1000000;

bool KeptForValidation(uint64_t board_key, uint64_t seed, double share) {
  // The draw lies in 0 to 999999: with a share of 0.02, draws below 20000 go to validation.
  uint64_t draw = MixBits(board_key ^ MixBits(seed ^ 0x5eedULL)) % SHARE_STEPS;
  return static_cast<double>(draw) < share * SHARE_STEPS;
}

static bool ReadFiles(const std::vector<std::string>& files, bool growing, std::vector<PackedPosition>* records,
                      std::vector<std::string>* lines, std::string* error) {
  for (const std::string& path : files) {
    size_t before = records->size();
    bool read = growing ? ReadGrowingPackedFile(path, records, error) : ReadPackedFile(path, records, error);
    if (!read) return false;
    lines->push_back(path + ": " + std::to_string(records->size() - before) + " records");
  }
  return true;
}

// The index of each board's first record, in file order.
static std::vector<size_t> FirstOfEachBoard(const std::vector<PackedPosition>& records) {
  std::vector<std::pair<uint64_t, size_t>> keys(records.size());
  for (size_t i = 0; i < records.size(); ++i) keys[i] = {PackedBoardKey(records[i]), i};
  // Equal keys end up side by side with the lowest index first: keys 7, 5, 7 sort to (5,1), (7,0),
  // (7,2), which gives 1 and 0.
  std::sort(keys.begin(), keys.end());
  std::vector<size_t> first;
  for (size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || keys[i].first != keys[i - 1].first) first.push_back(keys[i].second);
  // Back to file order, here 0 and 1, since the sort above left the indices in key order.
  std::sort(first.begin(), first.end());
  return first;
}

static TrainSample SampleOf(const PackedPosition& record, double lambda) {
  NetPosition position;
  std::string why;
  UnpackPosition(record, &position, &why);
  return TrainSample{record, static_cast<float>(TargetOf(position, lambda))};
}

bool LoadTrainingData(const DataOptions& options, TrainingData* data, std::string* error) {
  // The validation files come first, so that a board they share with a
  // training file stays out of training.
  std::vector<PackedPosition> records;
  if (!ReadFiles(options.validate_files, options.growing, &records, &data->file_lines, error)) return false;
  size_t validation_records = records.size();
  if (!ReadFiles(options.files, options.growing, &records, &data->file_lines, error)) return false;
  data->records_read = static_cast<long long>(records.size());
  std::vector<size_t> kept = FirstOfEachBoard(records);
  data->distinct = static_cast<long long>(kept.size());
  bool by_files = !options.validate_files.empty();
  for (size_t index : kept) {
    const PackedPosition& record = records[index];
    bool validation = by_files ? index < validation_records
                               : KeptForValidation(PackedBoardKey(record), options.seed, options.validate_share);
    (validation ? data->validation : data->train).push_back(SampleOf(record, options.lambda));
  }
  SeededShuffle(&data->train, options.seed);
  return true;
}
