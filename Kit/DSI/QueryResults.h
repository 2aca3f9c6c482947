// QueryResults: the results of one statement; owns them.
#pragma once

#include <vector>

#include "Kit/DSI/IResult.h"

namespace Simba {
namespace DSI {

class QueryResults {
public:
    QueryResults();
    ~QueryResults();
    QueryResults(const QueryResults&) = delete;
    QueryResults& operator=(const QueryResults&) = delete;

    // Takes ownership.
    void AddResult(IResult* in_result);
    // Positions at the first result.
    void Reset();
    // The current result; null when there is none (or past the last).
    IResult* GetCurrentResult() const;
    // Moves to the next result; false when there is none (SQLMoreResults).
    bool MoveToNextResult();
    simba_uint16 GetResultCount() const { return static_cast<simba_uint16>(Count()); }
    IResult* GetResult(simba_uint16 in_index) const;

private:
    size_t Count() const { return m_first ? 1 + m_more.size() : 0; }
    IResult* At(size_t in_index) const { return in_index == 0 ? m_first : m_more[in_index - 1]; }

    IResult* m_first = nullptr;    // most statements have one result: no list for it
    std::vector<IResult*> m_more;  // the results after the first
    size_t m_current;
};

}  // namespace DSI
}  // namespace Simba
