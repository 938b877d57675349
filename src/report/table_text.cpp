/*
 * Turns one problem found while reading a table into a single sentence in the given language. Each
 * TableProblemKind maps to its own catalogue message, with the line number, column or cell counts
 * filling the placeholders. A table that cannot be read is restated as a general load problem, so
 * its cause and system error are worded as for any other load.
 */
#include "report/table_text.h"

#include "report/load_text.h"

namespace velmora {

std::string tableProblemText(const TableProblem& problem, Language language) {
    // The line number is formatted once, even for kinds whose message does not show it.
    const std::string line = std::to_string(problem.line);
    switch (problem.kind) {
        case TableProblemKind::CannotRead:
            // Only kind, cause and systemError are set; every other LoadProblem field keeps its
            // default.
            return reasonText({.kind = LoadProblemKind::CannotRead, .cause = problem.cause,
                               .systemError = problem.systemError},
                              language);
        case TableProblemKind::Empty: return message(Message::TableEmpty, language);
        case TableProblemKind::HeaderOnly: return message(Message::TableHeaderOnly, language);
        case TableProblemKind::OneColumn: return message(Message::TableOneColumn, language);
        case TableProblemKind::NoNumberColumn: return message(Message::TableNoNumberColumn, language);
        case TableProblemKind::RaggedRow:
            return message(Message::TableRaggedRow, language,
                           {line, std::to_string(problem.cells), std::to_string(problem.expectedCells)});
        case TableProblemKind::TextInNumbers:
            return message(Message::TableTextInNumbers, language, {line, problem.column});
        case TableProblemKind::NotFinite: return message(Message::TableNotFinite, language, {line, problem.column});
        case TableProblemKind::NumberTooLarge:
            return message(Message::TableNumberTooLarge, language, {line, problem.column});
        case TableProblemKind::BadSigma: return message(Message::TableBadSigma, language, {line, problem.column});
        case TableProblemKind::UnknownColumn: return message(Message::TableUnknownColumn, language, {problem.column});
        case TableProblemKind::NoPoint: return message(Message::TableNoPoint, language);
        case TableProblemKind::LineTooLong: return message(Message::TableLineTooLong, language, {line});
    }
    // Reached only for a kind outside the listed enumerators, which gives empty text.
    return {};
}

}  // namespace velmora
