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
    simba_uint16 GetResultCount() const { return static_cast<simba_uint16>(m_results.size()); }
    IResult* GetResult(simba_uint16 in_index) const;

private:
    std::vector<IResult*> m_results;
    size_t m_current;
};

}  // namespace DSI
}  // namespace Simba
