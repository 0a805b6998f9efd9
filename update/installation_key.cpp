/*
 * Builds the product's registry key path and, one level below, each state's.
 */
#include "installation_key.h"

std::string productKeyPath(const std::string& product) {
    return "SOFTWARE\\Quorvel\\" + product;
}

std::string installationKeyPath(const std::string& product, const std::string& state) {
    return productKeyPath(product) + "\\" + state;
}
