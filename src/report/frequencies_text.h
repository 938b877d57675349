#pragma once

// A model of several shared frequencies in words: every frequency with its period, standard error,
// false-alarm probability and its relation to stronger ones, then every process's level and terms,
// the whole model's deviation and its warnings. Sentences come from the message catalogue.

#include <string>

#include "fit/multi_frequency.h"
#include "report/messages.h"

namespace velmora {

// "" for an independent frequency, "2*f1" for a harmonic, "f1+f2" or "f1-f2" for a combination.
std::string termLabelText(const TermLabel& label);

// CR LF line ends, ending with an empty line as the result text does.
std::string frequenciesText(const MultiFrequencyFit& fit, Language language = Language::Russian);

}  // namespace velmora
