#include "Business/Document/TqFavoriteBus.h"

TqFavoriteBus::TqFavoriteBus() = default;

TqFavoriteBus::~TqFavoriteBus() = default;
