/*
 * Holds the bilingual sentence catalogue and fills in its placeholders. Entries sit in a constexpr
 * array whose positions must equal the numeric values of the Message enumerators, and a
 * compile-time check enforces this. message() uses the enumerator as a direct index into that
 * array, picks the Russian or English pattern and substitutes {1} to {9} with the values the
 * caller passes. languageNamed turns a name supplied by the front end into a Language.
 * messageCatalogue exposes the whole array as a read-only span.
 */
#include "report/messages.h"

#include <array>
#include <cctype>
#include <vector>

namespace velmora {

namespace {

using enum Message;

// Each entry pairs a Message with its Russian pattern and then its English pattern. std::array
// deduces the element type and count from these initialisers. Entries must follow the enumeration
// exactly, because message() indexes by the enumerator's value, so a new message goes at the same
// position as its enumerator. A pattern may use its placeholders in any order, as
// WarningFewerFrequencies puts {2} before {1}. A brace not forming a one-digit placeholder stays
// literal text.
constexpr std::array kCatalogue = {
    CatalogueEntry{DescriptionPurpose,
                   "Программа Velmora 2009 предназначена для подбора одночастотных приближающих функций "
                   "вида F=M+A*sin(B*t+C) под данные наблюдений по одному или более процессам.",
                   "The program Velmora 2009 fits single-frequency approximating functions of the form "
                   "F=M+A*sin(B*t+C) to observation data of one or more processes."},
    CatalogueEntry{DescriptionAuthors, "Авторы: команда разработчиков Velmora.", "Authors: the Velmora development team."},
    CatalogueEntry{DescriptionLicence, "Программа распространяется свободно, без каких-либо гарантий.",
                   "The program is distributed freely, without any warranty."},

    CatalogueEntry{ReasonCannotRead, "Файл не удаётся прочитать: {1}.", "The file cannot be read: {1}."},
    CatalogueEntry{CauseMissing, "файл не существует", "the file does not exist"},
    CatalogueEntry{CausePermissionDenied, "нет права на чтение", "permission denied"},
    CatalogueEntry{CauseIsDirectory, "это каталог", "it is a directory"},
    CatalogueEntry{CausePathNotDirectory, "часть пути не является каталогом", "a part of the path is not a directory"},
    CatalogueEntry{CausePathTooLong, "путь слишком длинный", "the path is too long"},
    CatalogueEntry{CauseTooManyLinks, "в пути слишком много символических ссылок", "too many symbolic links in the path"},
    CatalogueEntry{CauseInputOutput, "ошибка ввода-вывода", "input/output error"},
    CatalogueEntry{CauseNamedPipe, "это именованный канал, а не обычный файл", "it is a named pipe, not a regular file"},
    CatalogueEntry{CauseDevice, "это устройство, а не обычный файл", "it is a device, not a regular file"},
    CatalogueEntry{CauseSocket, "это сокет, а не обычный файл", "it is a socket, not a regular file"},
    CatalogueEntry{CauseNotRegular, "это не обычный файл", "it is not a regular file"},
    CatalogueEntry{CauseSystem, "системная ошибка {1}", "system error {1}"},
    CatalogueEntry{ReasonNumberTooLarge, "В файле число, слишком большое для двойной точности (строка {1}).",
                   "The file holds a number too large for a double-precision value (line {1})."},
    CatalogueEntry{ReasonNoPoint,
                   "В файле нет данных: ни один его блок не даёт точки (времени, за которым следует значение).",
                   "The file holds no data: no block of it gives a point (a time followed by a value)."},

    CatalogueEntry{RefusedErrorPattern, "Подбор не выполнен: данные не загружены, на графике образец ошибки.",
                   "The fit was not made: no data are loaded, the plot shows the error pattern."},
    CatalogueEntry{RefusedOneConstant,
                   "Подбор не выполнен: все значения процесса {1} одинаковы, его относительное отклонение не определено.",
                   "The fit was not made: all values of process {1} are equal, its relative deviation is undefined."},
    CatalogueEntry{RefusedConstants,
                   "Подбор не выполнен: все значения каждого из процессов {1} одинаковы, их относительные отклонения "
                   "не определены.",
                   "The fit was not made: all values of each of the processes {1} are equal, their relative "
                   "deviations are undefined."},
    CatalogueEntry{RefusedTooWide,
                   "Подбор не выполнен: разброс значений процесса (процессов) {1} слишком велик для вычислений.",
                   "The fit was not made: the spread of the values of process(es) {1} is too large to compute with."},
    CatalogueEntry{RefusedNotComputable,
                   "Подбор не выполнен: параметры приближающих функций не удалось вычислить, значения данных выходят "
                   "за пределы вычислений.",
                   "The fit was not made: the parameters of the approximating functions could not be computed, the "
                   "data values are beyond the range of computation."},

    CatalogueEntry{FormulaFrequency, "Частота общего колебания = {1}", "Frequency of the common oscillation = {1}"},
    CatalogueEntry{FormulaPeriod, "Период общего колебания = {1}", "Period of the common oscillation = {1}"},
    CatalogueEntry{FormulaDeviation, "Среднее относительное отклонение = {1}", "Mean relative deviation = {1}"},

    CatalogueEntry{StandardErrors, "Стандартные ошибки:", "Standard errors:"},
    CatalogueEntry{SigmaFrequency, "Частота {1}", "Frequency {1}"},
    CatalogueEntry{SigmaPeriod, "Период {1}", "Period {1}"},
    CatalogueEntry{NoiseFewPoints, "шум не оценить: в процессе не больше 3 точек",
                   "noise cannot be estimated: the process has no more than 3 points"},
    CatalogueEntry{NoiseFewDegreesOfFreedom, "шум не оценить: слишком мало степеней свободы",
                   "noise cannot be estimated: too few degrees of freedom"},
    CatalogueEntry{CentrePhase, "фаза в середине данных, при t0 = {1}: C + B*t0 = {2} {3}",
                   "phase at the centre of the data, at t0 = {1}: C + B*t0 = {2} {3}"},
    CatalogueEntry{IntervalAnyPhase, "любая", "any"},
    CatalogueEntry{IntervalsNote,
                   "В квадратных скобках — интервалы, накрывающие истинное значение с вероятностью 95%, по "
                   "распределению Стьюдента: степеней свободы у этих оценок меньше 30.",
                   "In square brackets: intervals that cover the true value with 95% probability, from Student's "
                   "t distribution, as these estimates have fewer than 30 degrees of freedom."},
    CatalogueEntry{FitWeighted,
                   "Подбор взвешенный: каждая точка входит в отклонение с весом 1/σ² по ошибке измерения из таблицы.",
                   "The fit is weighted: every point enters the deviation with the weight 1/σ² of its measurement "
                   "error from the table."},

    CatalogueEntry{FalseAlarm, "Вероятность ложной тревоги: {1} {2}", "False-alarm probability: {1} {2}"},
    CatalogueEntry{FalseAlarmSignificant, "(частота значима)", "(the frequency is significant)"},
    CatalogueEntry{FalseAlarmNotSignificant, "(частота не значима)", "(the frequency is not significant)"},
    CatalogueEntry{FalseAlarmResampled, "Вероятность ложной тревоги по {3} перестановкам значений: {1} {2}",
                   "False-alarm probability from {3} permutations of the values: {1} {2}"},
    CatalogueEntry{AmplitudePValues, "Значимость амплитуды процессов (p): {1}", "Significance of the processes' amplitudes (p): {1}"},

    CatalogueEntry{WarningAlias,
                   "Внимание: частота {1} (период {2}) даёт то же отклонение; показана наименьшая из таких частот.",
                   "Warning: frequency {1} (period {2}) gives the same deviation; the lowest of such frequencies is "
                   "shown."},
    CatalogueEntry{WarningCloseAlternative,
                   "Внимание: частота {1} (период {2}) даёт почти такое же отклонение {3}; ответ не однозначен.",
                   "Warning: frequency {1} (period {2}) gives almost the same deviation {3}; the answer is ambiguous."},
    CatalogueEntry{WarningPeriodExceedsSpan,
                   "Внимание: период длиннее промежутка наблюдений ({1}); он определён ненадёжно.",
                   "Warning: the period is longer than the span of the observations ({1}); it is poorly determined."},
    CatalogueEntry{WarningPoorFit, "Внимание: отклонение {1} — синусоида почти ничего не объясняет в данных.",
                   "Warning: deviation {1} — the sinusoid explains almost nothing in the data."},
    CatalogueEntry{WarningFewPoints,
                   "Внимание: в процессе (процессах) {1} не больше 3 точек; уровень шума по ним не оценить.",
                   "Warning: process(es) {1} have no more than 3 points; their noise level cannot be estimated."},
    CatalogueEntry{WarningDataCut,
                   "Внимание: использованы не все данные файла (не больше 10 процессов по 100 точек, 3000 чисел):",
                   "Warning: not all the data of the file were used (at most 10 processes of 100 points, 3000 "
                   "numbers):"},
    CatalogueEntry{DataCutProcesses, "отброшено процессов: {1}", "processes left out: {1}"},
    CatalogueEntry{DataCutPoints, "отброшено точек: {1}", "points left out: {1}"},
    CatalogueEntry{DataCutNumbers, "не прочитано чисел: {1}", "numbers not read: {1}"},
    CatalogueEntry{WarningBeyondBand,
                   "Внимание: более глубокий минимум отклонения лежит за просмотренной полосой частот, при частоте {1} "
                   "(период {2}); чтобы его учесть, задайте --max-frequency.",
                   "Warning: a deeper minimum of the deviation lies beyond the searched band of frequencies, at "
                   "frequency {1} (period {2}); give --max-frequency to include it."},
    CatalogueEntry{WarningNotSignificant,
                   "Внимание: вероятность ложной тревоги {1} — такой же глубокий минимум отклонения где-либо в "
                   "просмотренной полосе частот с этой вероятностью даёт и чистый шум; частота не доказана.",
                   "Warning: false-alarm probability {1} — pure noise gives a minimum of the deviation as deep "
                   "somewhere in the searched band of frequencies with this probability; the frequency is not "
                   "established."},
    CatalogueEntry{WarningWeakProcess,
                   "Внимание: у процесса {1} амплитуда не значима (p = {2}): его колебание с общей частотой не "
                   "отличить от шума.",
                   "Warning: the amplitude of process {1} is not significant (p = {2}): its oscillation at the "
                   "common frequency cannot be told from noise."},
    CatalogueEntry{WarningOther, "Внимание: {1}", "Warning: {1}"},

    CatalogueEntry{PeriodogramDeviationAxis, "Отклонение", "Deviation"},

    CatalogueEntry{TableEmpty, "В таблице нет ни одной строки данных.", "The table holds no row of data."},
    CatalogueEntry{TableHeaderOnly, "В таблице только заголовок, строк данных под ним нет.",
                   "The table holds only a header, no row of data below it."},
    CatalogueEntry{TableOneColumn,
                   "В таблице один столбец: нужны столбец времени и хотя бы один столбец значений.",
                   "The table has one column: a column of times and at least one column of values are needed."},
    CatalogueEntry{TableNoNumberColumn,
                   "В таблице нет столбцов чисел для времени и значений.",
                   "The table has no columns of numbers for the times and the values."},
    CatalogueEntry{TableRaggedRow, "В строке {1} таблицы ячеек {2}, а в первой строке {3}.",
                   "Line {1} of the table has {2} cells where the first row has {3}."},
    CatalogueEntry{TableTextInNumbers, "В строке {1} таблицы в столбце «{2}» не число.",
                   "Line {1} of the table holds something other than a number in column \"{2}\"."},
    CatalogueEntry{TableNotFinite,
                   "В строке {1} таблицы в столбце «{2}» бесконечность или не-число вместо значения.",
                   "Line {1} of the table holds an infinity or not-a-number as a value in column \"{2}\"."},
    CatalogueEntry{TableNumberTooLarge,
                   "В строке {1} таблицы в столбце «{2}» число, слишком большое для двойной точности.",
                   "Line {1} of the table holds a number too large for a double-precision value in column \"{2}\"."},
    CatalogueEntry{TableBadSigma,
                   "В строке {1} таблицы в столбце «{2}» ошибка измерения не больше нуля или бесконечна.",
                   "Line {1} of the table holds a measurement error that is not above zero or not finite in "
                   "column \"{2}\"."},
    CatalogueEntry{TableUnknownColumn, "В таблице нет столбца «{1}».", "The table has no column \"{1}\"."},
    CatalogueEntry{TableNoPoint,
                   "В таблице нет данных: ни одна строка не даёт точки (времени и значения).",
                   "The table holds no data: no row gives a point (a time and a value)."},
    CatalogueEntry{TableLineTooLong, "Строка {1} таблицы слишком длинная.", "Line {1} of the table is too long."},
    CatalogueEntry{WarningSkippedPoints,
                   "Внимание: пропущено точек с пустыми или отсутствующими (NA) ячейками: {1}.",
                   "Warning: points left out for empty or missing (NA) cells: {1}."},
    CatalogueEntry{TimeInDaysSince, "время в сутках от {1}", "time in days since {1}"},
    CatalogueEntry{BandsShown,
                   "Показаны процессы с 1 по {1} из {2}: для остальных не хватает высоты окна.",
                   "Processes 1 to {1} of {2} are shown: the window is not tall enough for the rest."},

    CatalogueEntry{FrequenciesHeading, "Модель из нескольких общих частот, всего частот: {1}",
                   "Model of several common frequencies, frequencies in all: {1}"},
    CatalogueEntry{FrequencyLine, "f{1}: частота B = {2} {3}, период {4}, вероятность ложной тревоги {5}",
                   "f{1}: frequency B = {2} {3}, period {4}, false-alarm probability {5}"},
    CatalogueEntry{FrequencyHarmonic, "гармоника {1}", "harmonic {1}"},
    CatalogueEntry{FrequencyCombination, "комбинация {1}", "combination {1}"},
    CatalogueEntry{ProcessLevel, "Процесс {1}: уровень M = {2} {3}", "Process {1}: level M = {2} {3}"},
    CatalogueEntry{ProcessTerm, "    f{1}: амплитуда A = {2} {3}; фаза C = {4} {5}",
                   "    f{1}: amplitude A = {2} {3}; phase C = {4} {5}"},
    CatalogueEntry{WholeModelDeviation, "Среднее относительное отклонение всей модели = {1}",
                   "Mean relative deviation of the whole model = {1}"},
    CatalogueEntry{WarningCloseFrequencies,
                   "Внимание: частоты {1} и {2} ближе друг к другу, чем позволяет различить промежуток наблюдений; "
                   "их разделение ненадёжно.",
                   "Warning: frequencies {1} and {2} are closer together than the span of the observations can "
                   "resolve; their separation is unreliable."},
    CatalogueEntry{WarningFewerFrequencies,
                   "Внимание: найдено частот {2} из {1} запрошенных; в остатках не нашлось минимума для следующей.",
                   "Warning: {2} of the {1} frequencies asked for were found; the residuals offered no minimum for "
                   "the next."},
};

// Checks at compile time that position i holds the enumerator whose value is i. Enumerator values
// run consecutively from zero. Any entry out of place, a duplicate or a gap inside the array
// therefore makes some position's id differ from its index.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        // For example, if CauseIsDirectory were listed before CausePermissionDenied, position 5
        // would hold value 6 and the check would return false.
        if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
    }
    return true;
}
// kCatalogue and inOrder are both constexpr, so the check runs during compilation. A misordered
// catalogue stops the build instead of producing the wrong sentence at run time.
static_assert(inOrder(), "the catalogue lists every message once, in the order of Message");

}  // namespace

// Only a name of exactly two characters is compared. "en", "EN", "En" and "eN" give English, while
// "eng", "english" or "en_US" give Russian, as does an empty name.
Language languageNamed(std::string_view name) {
    // Each character is cast to unsigned char before std::tolower. Passing a negative char value,
    // such as a byte of a UTF-8 Cyrillic letter, to tolower is undefined behaviour.
    const bool english = name.size() == 2 && std::tolower(static_cast<unsigned char>(name[0])) == 'e' &&
                         std::tolower(static_cast<unsigned char>(name[1])) == 'n';
    return english ? Language::English : Language::Russian;
}

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const CatalogueEntry> messageCatalogue() { return kCatalogue; }

// Builds the sentence by copying the chosen pattern byte by byte. Each well-formed placeholder is
// replaced with the matching value, and every other byte is kept as it is.
std::string message(Message id, Language language, std::initializer_list<std::string> values) {
    // Indexing by the enumerator's value relies on the catalogue order that the static_assert
    // above enforces.
    const CatalogueEntry& entry = kCatalogue[static_cast<std::size_t>(id)];
    // Any Language other than English yields the Russian pattern.
    const std::string_view pattern = language == Language::English ? entry.english : entry.russian;
    // std::initializer_list has no operator[], so the values are copied into a vector for indexed
    // access.
    const std::vector<std::string> given(values);
    std::string text;
    // The pattern's length is only a starting capacity. Substituted values can make the result
    // longer or shorter than the pattern.
    text.reserve(pattern.size());
    // The walk is over bytes, not characters. Bytes of UTF-8 multibyte sequences never equal '{'
    // or '}', so Cyrillic text and symbols such as "±" or "—" pass through unchanged.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A placeholder is exactly '{', a digit 1 to 9 and '}'. The i + 2 bound keeps pattern[i +
        // 2] inside the pattern, so a '{' among the last two bytes is copied literally. Only one
        // digit is read, so "{10}" is not a placeholder and is copied as text.
        const bool placeholder = pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
                                 pattern[i + 1] <= '9' && pattern[i + 2] == '}';
        if (!placeholder) {
            text += pattern[i];
            continue;
        }
        // The digit becomes a zero-based index: "{3}" gives '3' - '1' = 2, which selects the third
        // value.
        const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
        // A placeholder with no matching value produces nothing. Values beyond the highest
        // placeholder in the pattern are ignored.
        if (index < given.size()) text += given[index];
        // Skips the digit and the closing brace. The loop's ++i then moves to the byte after '}'.
        i += 2;
    }
    return text;
}

}  // namespace velmora
