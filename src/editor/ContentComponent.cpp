/*
 * Sets the panel's size, 864 by 438, when it is built.
 */
#include "ContentComponent.h"

ContentComponent::ContentComponent()
{
    setSize (864, 438);
}
