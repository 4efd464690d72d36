/*
 * Defines the empty struct Fine and includes no other header.
 */
#pragma once
struct Fine {};
