/*
 * Defines the empty struct High and includes no other header.
 */
#pragma once
struct High {};
