/*
 * Builds the multi-frequency report as CR LF text from a MultiFrequencyFit. It writes a heading
 * with the frequency count, one line per shared frequency, then each process's level followed by
 * one line per term, then the whole model's deviation and every warning. Every sentence comes from
 * message(), and numbers are formatted through MyStr and roundedText. The helpers in the anonymous
 * namespace turn non-finite values into a dash.
 */
#include "report/frequencies_text.h"

#include <cmath>

#include "report/number_text.h"
#include "report/result_text.h"

namespace velmora {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string plainNumber(double value) {
    if (!std::isfinite(value)) return "—";
    std::string text = MyStr(value);
    return !text.empty() && text.front() == ' ' ? text.substr(1) : text;
}

// The standard error is shown to two significant digits, so 0.01234 becomes "± 0.012". A
// non-finite sigma shows only the dash.
std::string plusMinus(double sigma) { return std::isfinite(sigma) ? "± " + roundedText(sigma, 2) : "± —"; }

// A B of zero shows the period as infinity, whatever the period field holds. Any other B formats
// the period through plainNumber, so a non-finite period still becomes a dash.
std::string periodText(double b, double period) { return b == 0 ? "∞" : plainNumber(period); }

// Returns text to append after a frequency line, with a leading space and parentheses. It is empty
// for an independent frequency, so that line ends with its false-alarm probability.
std::string labelPart(const TermLabel& label, Language language) {
    switch (label.kind) {
        case TermLabel::Kind::None: return {};
        case TermLabel::Kind::Harmonic:
            return " (" + message(Message::FrequencyHarmonic, language, {termLabelText(label)}) + ")";
        case TermLabel::Kind::Combination:
            return " (" + message(Message::FrequencyCombination, language, {termLabelText(label)}) + ")";
    }
    return {};
}

}  // namespace

std::string termLabelText(const TermLabel& label) {
    switch (label.kind) {
        case TermLabel::Kind::None: return {};
        // For example, order 2 of frequency 1 gives "2*f1".
        case TermLabel::Kind::Harmonic: return std::to_string(label.order) + "*f" + std::to_string(label.of);
        case TermLabel::Kind::Combination:
            // A negative sign gives "-", and zero or positive gives "+". First 1, second 2 and
            // sign -1 give "f1-f2".
            return "f" + std::to_string(label.first) + (label.sign < 0 ? "-" : "+") + "f" + std::to_string(label.second);
    }
    return {};
}

std::string frequenciesText(const MultiFrequencyFit& fit, Language language) {
    // The loop reads count entries from fit.frequencies, so it needs at least that many.
    const int count = fit.count();
    std::string text = message(Message::FrequenciesHeading, language, {std::to_string(count)}) + kLineEnd;
    for (int k = 0; k < count; ++k) {
        const SharedFrequency& f = fit.frequencies[static_cast<std::size_t>(k)];
        text += message(Message::FrequencyLine, language,
                        {std::to_string(k + 1), plainNumber(f.B), plusMinus(f.sigmaB), periodText(f.B, f.period),
                         probabilityText(f.fap)}) +
                labelPart(f.label, language) + kLineEnd;
    }
    // Processes and terms are numbered from 1. Each term is labelled f{k+1}, so the k-th term is
    // shown as belonging to the k-th frequency.
    for (std::size_t p = 0; p < fit.processes.size(); ++p) {
        const ProcessModel& process = fit.processes[p];
        text += message(Message::ProcessLevel, language,
                        {std::to_string(p + 1), plainNumber(process.M), plusMinus(process.sigmaM)}) +
                kLineEnd;
        for (std::size_t k = 0; k < process.terms.size(); ++k) {
            const ProcessTermValues& term = process.terms[k];
            text += message(Message::ProcessTerm, language,
                            {std::to_string(k + 1), plainNumber(term.A), plusMinus(term.sigmaA), plainNumber(term.C),
                             plusMinus(term.sigmaC)}) +
                    kLineEnd;
        }
    }
    text += message(Message::WholeModelDeviation, language, {plainNumber(fit.deviation)}) + kLineEnd;
    for (const FitWarning& warning : fit.warnings) text += warningText(warning, language) + kLineEnd;
    // The extra line end leaves an empty line at the end of the text.
    return text + kLineEnd;
}

}  // namespace velmora
