#pragma once

// The message catalogue: every sentence the core can show, in Russian (the program's own language,
// the default) and English. The front end chooses the language and passes it in; the core reads
// no environment or locale for it. A new message is one entry with both languages.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

enum class Language { Russian, English };

// "en" in any case is English; anything else, an empty name included, is Russian.
Language languageNamed(std::string_view name);

enum class Message {
    DescriptionPurpose,
    DescriptionAuthors,
    DescriptionLicence,

    ReasonCannotRead,  // {1}: one of the Cause... clauses
    CauseMissing,
    CausePermissionDenied,
    CauseIsDirectory,
    CausePathNotDirectory,
    CausePathTooLong,
    CauseTooManyLinks,
    CauseInputOutput,
    CauseNamedPipe,
    CauseDevice,
    CauseSocket,
    CauseNotRegular,
    CauseSystem,       // {1}: the error's number and name
    ReasonNumberTooLarge,  // {1}: line
    ReasonNoPoint,

    RefusedErrorPattern,
    RefusedOneConstant,    // {1}: process
    RefusedConstants,      // {1}: processes
    RefusedTooWide,        // {1}: processes
    RefusedNotComputable,

    FormulaFrequency,      // {1}: B
    FormulaPeriod,         // {1}: period
    FormulaDeviation,      // {1}: deviation

    StandardErrors,
    SigmaFrequency,        // {1}: "± x"
    SigmaPeriod,           // {1}: "± x"
    NoiseFewPoints,
    NoiseFewDegreesOfFreedom,
    CentrePhase,           // {1} centre time, {2} phase there, {3} "± x" and its interval
    IntervalAnyPhase,      // a phase's interval that spans a whole turn
    IntervalsNote,
    FitWeighted,
    FalseAlarm,               // {1} the FAP, {2} FalseAlarmSignificant or FalseAlarmNotSignificant
    FalseAlarmSignificant,
    FalseAlarmNotSignificant,
    FalseAlarmResampled,      // {1} the FAP, {2} the verdict, {3} resamplings
    AmplitudePValues,         // {1} "1) p1; 2) p2; ..."

    WarningAlias,             // {1} B, {2} period
    WarningCloseAlternative,  // {1} B, {2} period, {3} deviation
    WarningPeriodExceedsSpan, // {1} span
    WarningPoorFit,           // {1} deviation
    WarningFewPoints,         // {1} processes
    WarningDataCut,           // followed by the DataCut... clauses
    DataCutProcesses,         // {1} count
    DataCutPoints,            // {1} count
    DataCutNumbers,           // {1} count
    WarningBeyondBand,        // {1} B, {2} period
    WarningNotSignificant,    // {1} the FAP
    WarningWeakProcess,       // {1} process, {2} its amplitude's p-value
    WarningOther,             // {1} the code of a warning this catalogue has no words for

    PeriodogramDeviationAxis,

    TableEmpty,
    TableHeaderOnly,
    TableOneColumn,
    TableNoNumberColumn,
    TableRaggedRow,           // {1} line, {2} cells in it, {3} cells in the first row
    TableTextInNumbers,       // {1} line, {2} column
    TableNotFinite,           // {1} line, {2} column
    TableNumberTooLarge,      // {1} line, {2} column
    TableBadSigma,            // {1} line, {2} column
    TableUnknownColumn,       // {1} the column as given
    TableNoPoint,
    TableLineTooLong,         // {1} line
    WarningSkippedPoints,     // {1} count
    TimeInDaysSince,          // {1} the earliest time as written
    BandsShown,               // {1} processes drawn, {2} processes loaded

    FrequenciesHeading,       // {1} count
    FrequencyLine,            // {1} index, {2} B, {3} "± x", {4} period, {5} FAP
    FrequencyHarmonic,        // {1} "2*f1"
    FrequencyCombination,     // {1} "f1+f2"
    ProcessLevel,             // {1} process, {2} M, {3} "± x"
    ProcessTerm,              // {1} frequency index, {2} A, {3} "± x", {4} C, {5} "± x"
    WholeModelDeviation,      // {1} deviation
    WarningCloseFrequencies,  // {1} B_i, {2} B_j
    WarningFewerFrequencies,  // {1} asked for, {2} found
};

struct CatalogueEntry {
    Message id;
    const char* russian;
    const char* english;
};

// Every entry, in the order of Message.
std::span<const CatalogueEntry> messageCatalogue();

// The sentence in that language, with {1}, {2}, ... replaced by the values in order (a placeholder
// without a value is left empty).
std::string message(Message id, Language language, std::initializer_list<std::string> values = {});

}  // namespace velmora
