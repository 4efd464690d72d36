/*
 * Defines the empty struct High without including any other header.
 */
#pragma once
struct High {};
