// The parse tree in one include: node classes, tree holder, iterator, kinds.
#pragma once

#include "Parser/PSNodeIterator.h"
#include "Parser/PSParseNode.h"
#include "Parser/PSRootParseNode.h"
#include "Parser/PSTypes.h"
#include "Parser/SEErrors.h"
